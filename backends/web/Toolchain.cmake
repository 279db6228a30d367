# Settings of the Emscripten build (Debian's emscripten): the browser game and the headless
# runner under Node. Included from the top level before any target is made.

# Debian's emscripten finds its acorn module (used when linking) only through NODE_PATH.
set(TILEDRIFT_NODE_PATH /usr/share/nodejs CACHE PATH "Folder of Debian's node modules (acorn)")
set(ENV{NODE_PATH} ${TILEDRIFT_NODE_PATH})
set_property(GLOBAL PROPERTY RULE_LAUNCH_LINK
             "${CMAKE_COMMAND} -E env NODE_PATH=${TILEDRIFT_NODE_PATH}")

# nlohmann's header lives in the host's /usr/include, which must not be on the wasm include
# path as a whole (its C library headers would shadow the wasm ones): only its folder is.
find_path(TILEDRIFT_NLOHMANN_DIR nlohmann/json.hpp PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH
          REQUIRED)
set(web_include ${CMAKE_BINARY_DIR}/web-include)
file(MAKE_DIRECTORY ${web_include})
file(CREATE_LINK ${TILEDRIFT_NLOHMANN_DIR}/nlohmann ${web_include}/nlohmann SYMBOLIC)
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
target_include_directories(nlohmann_json::nlohmann_json SYSTEM INTERFACE ${web_include})

# No threads in the browser build (they need a cross-origin isolated page).
add_library(Threads::Threads INTERFACE IMPORTED)

# What emscripten 3.1.6's C and C++ libraries lack, which only desktop code paths use.
include_directories(BEFORE SYSTEM ${CMAKE_CURRENT_LIST_DIR}/compat)

# Its clang 14 has only <experimental/coroutine> (see engine/core/Coroutine.h), and says so.
add_compile_options(-Wno-deprecated-experimental-coroutine)
# The designer-data loader reports bad input by exceptions it catches itself: only its code
# is built to catch them (see app/web/CMakeLists.txt), which keeps the rest of the game free of
# the wrappers each call that may throw costs here (app/common's cost the page 4.9 KB of
# Brotli). Wasm's own exception instructions would cost as much: 0.6 KB less in all, for a
# page that older browsers could no longer run.
add_link_options(-fexceptions)
# No run-time type information: the engine finds components by its own type records, and
# without it every class and every std::function target carried its mangled name.
add_compile_options(-fno-rtti)
# The settings reference (tiledrift-headless --describe) is written by the native runner:
# the wasm builds carry no field meanings or describers.
add_compile_definitions(TILEDRIFT_NO_SETTINGS_REFERENCE)
# The smallest code: the page's size is the first visit's wait.
option(TILEDRIFT_WEB_LTO "Link-time optimisation of the wasm builds" ON)
if(TILEDRIFT_WEB_LTO)
  add_compile_options(-flto)
  add_link_options(-flto)
endif()

set(TILEDRIFT_DESKTOP OFF CACHE BOOL "" FORCE)
set(TILEDRIFT_BENCH OFF CACHE BOOL "" FORCE)
set(BUILD_TESTING OFF CACHE BOOL "" FORCE)
# The golden traces played by the wasm runner (app/web/CMakeLists.txt) are its tests.
enable_testing()
# Smallest code for a size-optimised build (emscripten's -Oz, also when linking).
set(CMAKE_CXX_FLAGS_MINSIZEREL "-Oz -DNDEBUG")
add_link_options($<$<CONFIG:MinSizeRel>:-Oz>)
