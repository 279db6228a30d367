# Lays out the browser build's files; run with cmake -P.
#   MODE=site  OUT (the served folder) gets the designer data (data.json), the pictures,
#              sounds (the browser's copies of them, made by the build into COPIES), fonts,
#              icons, manifest, the ad script's stand-in and the offline worker, and .br and .gz
#              copies of the code and text files (BROTLI, GZIP: the programs)
#   MODE=copies  only checks that COPIES has the browser's copy of every picture and sound
#              of ASSETS

function(copy_if_changed from to)
  file(SIZE ${from} size_from)
  if(EXISTS ${to})
    file(SHA256 ${from} a)
    file(SHA256 ${to} b)
    if(a STREQUAL b)
      return()
    endif()
  endif()
  get_filename_component(folder ${to} DIRECTORY)
  file(MAKE_DIRECTORY ${folder})
  file(COPY_FILE ${from} ${to})
endfunction()

# The browser's copies (relative to COPIES) of the pictures and sounds of ASSETS, in browser_copies;
# stops, naming each one, when any is missing.
function(find_browser_copies)
  file(GLOB pictures RELATIVE ${ASSETS} ${ASSETS}/sprites/*.png)
  file(GLOB sounds RELATIVE ${ASSETS} ${ASSETS}/sounds/*.ogg)
  set(found "")
  set(missing "")
  foreach(f ${pictures} ${sounds})
    if(f MATCHES "\\.png$")
      string(REGEX REPLACE "\\.png$" ".webp" wanted "${f}")
    else()
      string(REGEX REPLACE "\\.ogg$" ".opus" opus "${f}")
      string(REGEX REPLACE "\\.ogg$" ".m4a" wanted "${f}")
      set(wanted ${opus} ${wanted})
    endif()
    foreach(copy ${wanted})
      if(EXISTS ${COPIES}/${copy})
        list(APPEND found ${copy})
      else()
        string(APPEND missing "\n  ${COPIES}/${copy} (of ${ASSETS}/${f})")
      endif()
    endforeach()
  endforeach()
  if(missing)
    message(FATAL_ERROR "The browser's copies of these pictures and sounds are missing "
                        "(the build makes them; see app/web/CMakeLists.txt):${missing}")
  endif()
  set(browser_copies ${found} PARENT_SCOPE)
endfunction()

if(MODE STREQUAL copies)
  find_browser_copies()
endif()

if(MODE STREQUAL site)
  # The pictures as PNG (for browsers without WebP), the WebP copies, and the sounds in the
  # two encodings made for browsers (Ogg Opus, AAC); the Vorbis originals are not served.
  file(GLOB pictures RELATIVE ${ASSETS} ${ASSETS}/sprites/*.png)
  file(GLOB sounds RELATIVE ${ASSETS} ${ASSETS}/sounds/*.ogg)
  foreach(f ${pictures})
    copy_if_changed(${ASSETS}/${f} ${OUT}/assets/${f})
  endforeach()
  find_browser_copies()
  foreach(f ${browser_copies})
    copy_if_changed(${COPIES}/${f} ${OUT}/assets/${f})
  endforeach()
  file(GLOB made RELATIVE ${WEB} ${WEB}/fonts/*.woff2 ${WEB}/icons/*.png)
  foreach(f ${made})
    copy_if_changed(${WEB}/${f} ${OUT}/${f})
  endforeach()
  set(copies ${browser_copies} ${made})
  list(SORT copies)
  copy_if_changed(${WEB}/manifest.webmanifest ${OUT}/manifest.webmanifest)
  # The stand-in for the ad network's script, which the page loads only with ?test-ads.
  copy_if_changed(${WEB}/test-ads.js ${OUT}/test-ads.js)

  # The first screen's pictures start loading with the page, while the game's code is still on
  # its way: a preload of each WebP copy (a browser without WebP skips them) in the page's head.
  # The others wait for the first frame.
  file(STRINGS ${WEB}/first-screen.txt first_screen REGEX "^[^#]")
  set(preloads "")
  foreach(f ${first_screen})
    if(NOT EXISTS ${ASSETS}/${f})
      message(FATAL_ERROR "${WEB}/first-screen.txt names ${f}, which is not in ${ASSETS}")
    endif()
    string(REGEX REPLACE "\\.png$" ".webp" f "${f}")
    string(APPEND preloads "<link rel=\"preload\" as=\"image\" type=\"image/webp\" href=\"assets/${f}\">\n")
  endforeach()
  file(READ ${OUT}/index.html page)
  string(REGEX REPLACE "<link rel=\"preload\" as=\"image\"[^\n]*\n" "" staged "${page}")
  string(REPLACE "</head>" "${preloads}</head>" staged "${staged}")
  if(NOT staged STREQUAL page)
    file(WRITE ${OUT}/index.html "${staged}")
  endif()

  # The designer data, which the page hands to the game's loader (app/web/main.cpp): one JSON
  # object from each file's path to its text, as data rather than code. The pictures and
  # sounds are there as empty texts: the page loads those itself, and the loader only checks
  # that they exist.
  file(GLOB_RECURSE data_files RELATIVE ${ASSETS} ${ASSETS}/*)
  list(SORT data_files)
  set(pack "")
  foreach(f ${data_files})
    set(text "")
    if(f MATCHES "\\.json$")
      file(READ ${ASSETS}/${f} text)
      # As a JSON string: the backslashes first.
      string(REPLACE "\\" "\\\\" text "${text}")
      string(REPLACE "\"" "\\\"" text "${text}")
      string(REPLACE "\n" "\\n" text "${text}")
      string(REPLACE "\r" "\\r" text "${text}")
      string(REPLACE "\t" "\\t" text "${text}")
    endif()
    if(NOT pack STREQUAL "")
      string(APPEND pack ",\n")
    endif()
    string(APPEND pack "\"/assets/${f}\": \"${text}\"")
  endforeach()
  # The hash of the folder as the leaderboard server holds it, which the rounds name.
  execute_process(COMMAND ${NODE} ${WEB}/data-hash.mjs ${ASSETS} OUTPUT_VARIABLE data_hash
                  RESULT_VARIABLE failed)
  if(failed OR NOT data_hash MATCHES "^[0-9a-f]+$")
    message(FATAL_ERROR "cannot hash the designer data in ${ASSETS}")
  endif()
  string(APPEND pack ",\n\"/data-hash\": \"${data_hash}\"")
  set(pack "{\n${pack}\n}\n")
  set(old "")
  if(EXISTS ${OUT}/data.json)
    file(READ ${OUT}/data.json old)
  endif()
  if(NOT old STREQUAL pack)
    file(WRITE ${OUT}/data.json "${pack}")
  endif()

  # What a first visit needs and the offline game keeps. The sounds, in the one format the
  # browser picks, are kept as the page fetches them.
  set(all "")
  # The large icons are the home screen's, which the browser fetches itself when the game is
  # installed; PNG pictures are kept only where the browser falls back to them.
  set(cached ./ index.html index.js index.wasm data.json manifest.webmanifest icons/icon-192.png)
  foreach(f ${copies})
    if(f MATCHES "^sprites/")
      list(APPEND cached assets/${f})
    elseif(f MATCHES "^fonts/")
      list(APPEND cached ${f})
    endif()
  endforeach()
  foreach(f ${copies})
    if(f MATCHES "^sounds/")
      file(SHA256 ${OUT}/assets/${f} h)
      string(APPEND all "${f}:${h}\n")
    endif()
  endforeach()
  # The build's name: a hash of everything cached, so that any change makes a new cache.
  foreach(f ${cached})
    if(NOT f STREQUAL "./")
      file(SHA256 ${OUT}/${f} h)
      string(APPEND all "${f}:${h}\n")
    endif()
  endforeach()
  string(SHA256 build "${all}")
  string(SUBSTRING ${build} 0 16 TILEDRIFT_BUILD)
  set(names "")
  foreach(f ${sounds})
    string(REGEX REPLACE "\\.ogg$" "" name "${f}")
    list(APPEND names "'assets/${name}'")
  endforeach()
  list(JOIN names ", " TILEDRIFT_SOUNDS)
  list(TRANSFORM cached PREPEND "'")
  list(TRANSFORM cached APPEND "'")
  list(JOIN cached ", " TILEDRIFT_FILES)
  configure_file(${WEB}/sw.js.in ${OUT}/sw.js @ONLY)

  # Copies compressed once, at the strongest settings, for static hosts that send a file's .br
  # or .gz beside it instead of compressing each response themselves (see the README). The
  # pictures, fonts and sounds are compressed already.
  foreach(f index.html index.js index.wasm data.json sw.js manifest.webmanifest)
    set(from ${OUT}/${f})
    if(NOT EXISTS ${OUT}/${f}.br OR ${from} IS_NEWER_THAN ${OUT}/${f}.br)
      execute_process(COMMAND ${BROTLI} --best --force --no-copy-stat --output=${OUT}/${f}.br ${from}
                      RESULT_VARIABLE failed)
      if(failed)
        message(FATAL_ERROR "brotli could not compress ${from}")
      endif()
    endif()
    if(NOT EXISTS ${OUT}/${f}.gz OR ${from} IS_NEWER_THAN ${OUT}/${f}.gz)
      # -n: no name or time inside, so that the same file compresses to the same bytes.
      execute_process(COMMAND ${GZIP} -9 -n -c ${from} OUTPUT_FILE ${OUT}/${f}.gz
                      RESULT_VARIABLE failed)
      if(failed)
        message(FATAL_ERROR "gzip could not compress ${from}")
      endif()
    endif()
  endforeach()
endif()
