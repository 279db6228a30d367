# Checks that each layer's include path reaches its own headers and those of the layers below,
# and nothing else: an include across the layers must fail to build, not merely be frowned on.
#   cmake -DCOMPILER=<c++> -DROOTS=<file setting each layer's include dirs> -DOUT=<dir> -P check.cmake
# ROOTS is written by the build (file(GENERATE)) from the targets' own include directories.
include(${ROOTS})

# layer, header, whether the layer may include it
set(cases
  "engine|engine/core/Scene.h|yes"
  "engine|engine/data/Assets.h|yes"
  "engine|events/GameEvent.h|no"
  "engine|board/BoardMap.h|no"
  "engine|data/GameData.h|no"
  "engine|app/common/GameApp.h|no"
  "engine|backends/sdl/Image.h|no"
  "engine|backends/web/WebPreferences.h|no"
  "events|events/GameEvent.h|yes"
  "events|engine/core/Scene.h|yes"
  "events|board/BoardMap.h|no"
  "events|menus/Menu.h|no"
  "board|board/BoardMap.h|yes"
  "board|events/GameEvent.h|yes"
  "board|round/GameManager.h|no"
  "board|services/AdsManager.h|no"
  "round|round/GameManager.h|yes"
  "round|board/BoardMap.h|yes"
  "round|menus/Menu.h|no"
  "round|data/GameData.h|no"
  "round|app/common/GameApp.h|no"
  "round|backends/sdl/Image.h|no"
  "menus|menus/Menu.h|yes"
  "menus|events/GameEvent.h|yes"
  "menus|board/BoardMap.h|no"
  "menus|round/GameManager.h|no"
  "services|services/sdk/Ads.h|yes"
  "services|events/GameEvent.h|yes"
  "services|board/BoardMap.h|no"
  "services|round/GameManager.h|no"
  "services|backends/web/WebPreferences.h|no"
  "data|data/GameData.h|yes"
  "data|board/BoardMap.h|yes"
  "data|app/common/GameApp.h|no"
  "data|backends/sdl/Image.h|no"
  "common|app/common/GameApp.h|yes"
  "common|data/GameData.h|yes"
  "common|backends/sdl/Image.h|no"
  "sdl|backends/sdl/Image.h|yes"
  "sdl|engine/data/Assets.h|yes"
  "sdl|data/GameData.h|no"
  "sdl|board/BoardMap.h|no"
  "sdl|events/GameEvent.h|no"
  "sdl|app/common/GameApp.h|no"
  "sdl|backends/web/WebPreferences.h|no"
  "web_portable|backends/web/WebPreferences.h|yes"
  "web_portable|engine/core/Scene.h|yes"
  "web_portable|data/GameData.h|no"
  "web_portable|board/BoardMap.h|no"
  "web_portable|backends/sdl/Image.h|no")

file(MAKE_DIRECTORY ${OUT})
set(failures "")
foreach(case ${cases})
  string(REPLACE "|" ";" case "${case}")
  list(GET case 0 layer)
  list(GET case 1 header)
  list(GET case 2 allowed)
  if(NOT DEFINED LAYER_${layer})
    continue() # a backend this build leaves out
  endif()
  set(flags "")
  foreach(dir ${LAYER_${layer}})
    list(APPEND flags -I${dir})
  endforeach()
  # The probe lies outside the source tree, so only the include path can find the header.
  file(WRITE ${OUT}/probe.cpp "#if __has_include(\"${header}\")\nprobe_reached\n#endif\n")
  execute_process(COMMAND ${COMPILER} -std=c++20 -E -P ${flags} ${OUT}/probe.cpp
                  OUTPUT_VARIABLE output RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "the compiler failed on the probe for ${layer} / ${header}")
  endif()
  string(FIND "${output}" probe_reached found)
  if(allowed STREQUAL "yes" AND found EQUAL -1)
    string(APPEND failures "\n  the ${layer} layer cannot include ${header}, which it may")
  elseif(allowed STREQUAL "no" AND NOT found EQUAL -1)
    string(APPEND failures "\n  the ${layer} layer can include ${header}, which it must not")
  endif()
endforeach()
if(failures)
  message(FATAL_ERROR "layer include paths are wrong:${failures}")
endif()
