# Checks how every C++ file of the tree writes its quoted includes, which the include paths alone
# cannot fence in: the compiler looks beside the including file first, and follows "..".
#   cmake -DTREE=<source tree> -P sources.cmake           checks the tree
#   cmake -DTREE=<source tree> -DOUT=<dir> -DSELFTEST=ON -P sources.cmake
#                                                         also shows each hole refused
# An include must start at a layer root, hold no "..", and must not resolve beside the
# including file into another layer.

cmake_minimum_required(VERSION 3.20)

# Folders and the layer each belongs to, longest first where one holds another.
set(layer_folders
  "engine|engine" "backends/sdl|sdl" "backends/web|web" "events|events" "board|board"
  "round|round" "menus|menus" "services|services" "data|data" "app/common|common"
  "app/desktop|desktop" "app/headless|headless" "app/sim|sim" "app/web|webapp"
  "app/server|server" "tests|tests" "fuzz|fuzz" "bench|bench")
# Where an include may start: the layers' roots, and the test and fuzz helpers' own.
set(roots engine backends events board round menus services data app)
set(test_roots support desktop soak board services app round menus events data engine web e2e)

# The layer of PATH (relative to the tree), or "" outside every layer.
function(layer_of path out)
  set(found "")
  set(best 0)
  foreach(entry ${layer_folders})
    string(REPLACE "|" ";" entry "${entry}")
    list(GET entry 0 folder)
    list(GET entry 1 layer)
    string(LENGTH "${folder}" length)
    if((path STREQUAL folder OR path MATCHES "^${folder}/") AND length GREATER best)
      set(found ${layer})
      set(best ${length})
    endif()
  endforeach()
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

# Appends to FAILURES what is wrong with the includes of FILE (relative to TREE).
function(check_file tree file)
  file(STRINGS ${tree}/${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  get_filename_component(dir ${file} DIRECTORY)
  layer_of(${file} own)
  set(allowed ${roots})
  if(file MATCHES "^(tests|fuzz|bench)/")
    list(APPEND allowed ${test_roots} fuzz)
  endif()
  foreach(line ${lines})
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*" "\\1" include "${line}")
    string(REGEX REPLACE "/.*" "" first "${include}")
    set(beside_layer "")
    if(EXISTS ${tree}/${dir}/${include} AND NOT dir STREQUAL "")
      file(RELATIVE_PATH beside ${tree} ${tree}/${dir}/${include})
      layer_of(${beside} beside_layer)
    endif()
    if(include MATCHES "(^|/)\\.\\.(/|$)")
      string(APPEND FAILURES "\n  ${file}: \"${include}\" climbs out of its folder with \"..\"")
    elseif(NOT beside_layer STREQUAL "" AND NOT beside_layer STREQUAL own)
      string(APPEND FAILURES
             "\n  ${file}: \"${include}\" resolves beside it, into the ${beside_layer} layer")
    elseif(NOT first IN_LIST allowed OR NOT include MATCHES "/")
      string(APPEND FAILURES "\n  ${file}: \"${include}\" does not start at a layer root")
    endif()
  endforeach()
  set(FAILURES "${FAILURES}" PARENT_SCOPE)
endfunction()

function(check_tree tree out)
  set(FAILURES "")
  file(GLOB_RECURSE files RELATIVE ${tree} ${tree}/*.h ${tree}/*.cpp)
  foreach(file ${files})
    if(NOT file MATCHES "^(build[^/]*|out|tests/web/node_modules)/")
      check_file(${tree} ${file})
    endif()
  endforeach()
  set(${out} "${FAILURES}" PARENT_SCOPE)
endfunction()

if(SELFTEST)
  # Each hole once, in a small tree of its own: each must be refused with its reason.
  set(probe ${OUT}/sources_probe)
  file(REMOVE_RECURSE ${probe})
  file(WRITE ${probe}/engine/ui/Letterbox.h "")
  file(WRITE ${probe}/app/common/GameApp.h "")
  file(WRITE ${probe}/engine/anim/Tween.cpp "#include \"Letterbox.h\"\n")
  file(WRITE ${probe}/engine/core/Scene.cpp "#include \"engine/../engine/ui/Letterbox.h\"\n")
  file(WRITE ${probe}/app/Probe.cpp "#include \"common/GameApp.h\"\n")
  check_tree(${probe} found)
  foreach(expected
      "engine/anim/Tween.cpp: \"Letterbox.h\" does not start at a layer root"
      "engine/core/Scene.cpp: \"engine/../engine/ui/Letterbox.h\" climbs out"
      "app/Probe.cpp: \"common/GameApp.h\" resolves beside it, into the common layer")
    string(FIND "${found}" "${expected}" at)
    if(at EQUAL -1)
      message(FATAL_ERROR "the check lets a hole through: ${expected}\nit found:${found}")
    endif()
  endforeach()
endif()

check_tree(${TREE} failures)
if(failures)
  message(FATAL_ERROR "includes that step around the layers:${failures}")
endif()
