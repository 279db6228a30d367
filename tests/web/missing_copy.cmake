# The staging's check of the browser's copies: the build's copies pass it, and with one taken
# away it stops and names that one. Run with cmake -P: STAGE (app/web/stage.cmake), ASSETS,
# COPIES (the build's copies), SCRATCH (a folder of its own).
function(check copies expect_failure expect_text)
  execute_process(COMMAND ${CMAKE_COMMAND} -DMODE=copies -DASSETS=${ASSETS} -DCOPIES=${copies}
                          -P ${STAGE}
                  RESULT_VARIABLE failed ERROR_VARIABLE said OUTPUT_VARIABLE out)
  if(expect_failure AND NOT failed)
    message(FATAL_ERROR "${copies}: the check passed with a copy missing")
  elseif(NOT expect_failure AND failed)
    message(FATAL_ERROR "${copies}: the check failed on the build's copies:\n${said}")
  endif()
  if(expect_text AND NOT said MATCHES "${expect_text}")
    message(FATAL_ERROR "the check did not name ${expect_text}:\n${said}")
  endif()
endfunction()

check(${COPIES} FALSE "")
file(REMOVE_RECURSE ${SCRATCH})
file(COPY ${COPIES}/ DESTINATION ${SCRATCH})
file(REMOVE ${SCRATCH}/sounds/match_2.m4a ${SCRATCH}/sprites/tile_pink.webp)
check(${SCRATCH} TRUE "sounds/match_2\\.m4a \\(of [^)]*sounds/match_2\\.ogg\\)")
check(${SCRATCH} TRUE "sprites/tile_pink\\.webp \\(of [^)]*sprites/tile_pink\\.png\\)")
file(REMOVE_RECURSE ${SCRATCH})
