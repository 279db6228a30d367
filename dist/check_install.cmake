# Installs the build into a scratch prefix and plays the installed game: it must find the data
# installed beside it (not the source tree's), wherever the prefix is.
#   cmake -DBUILD=<build dir> -DOUT=<scratch> -DBINDIR=bin -DDATA=share/tiledrift -P check_install.cmake
file(REMOVE_RECURSE ${OUT})
set(prefix ${OUT}/prefix)
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${prefix}
                OUTPUT_QUIET RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install failed (${status})")
endif()
set(game ${prefix}/${BINDIR}/tiledrift)

execute_process(COMMAND ${game} --screenshot ${OUT}/menu.png RESULT_VARIABLE status
                ERROR_VARIABLE errors)
if(NOT status EQUAL 0 OR NOT EXISTS ${OUT}/menu.png)
  message(FATAL_ERROR "the installed game did not draw its screenshot (${status}): ${errors}")
endif()

# Spoil the installed data: the game must now fail, naming the installed file.
file(WRITE ${prefix}/${DATA}/kinds.json "{")
execute_process(COMMAND ${game} --screenshot ${OUT}/spoilt.png RESULT_VARIABLE status
                ERROR_VARIABLE errors)
string(FIND "${errors}" "${prefix}/" named)
if(status EQUAL 0 OR named EQUAL -1 OR NOT errors MATCHES "kinds\\.json")
  message(FATAL_ERROR
    "the installed game did not read the installed data (status ${status}): ${errors}")
endif()
file(REMOVE_RECURSE ${OUT})
