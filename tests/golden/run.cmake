# Plays one golden case and compares its output with the checked-in one, byte for byte.
#   cmake -DCASE=NAME -DSOURCE=<repo> -DHEADLESS=<tiledrift-headless> -DRANDOM=<golden_random>
#         -DOUT=<folder> [-DUPDATE=ON] -P run.cmake
# CASE "random" prints the generator's first values; any other NAME plays tests/golden/NAME.script
# with the options in NAME.args on the shipped data. UPDATE=ON writes the output as the new
# golden file instead (tools/golden.sh does that for every case).
set(golden ${SOURCE}/tests/golden)
file(MAKE_DIRECTORY ${OUT})
if(CASE STREQUAL "random")
  set(expected ${golden}/random.txt)
  set(actual ${OUT}/random.txt)
  execute_process(COMMAND ${RANDOM} OUTPUT_FILE ${actual} RESULT_VARIABLE status)
else()
  set(expected ${golden}/${CASE}.trace)
  set(actual ${OUT}/${CASE}.trace)
  file(STRINGS ${golden}/${CASE}.args options LIMIT_COUNT 1)
  separate_arguments(options UNIX_COMMAND "${options}")
  execute_process(
    COMMAND ${HEADLESS} --data ${SOURCE}/assets --script ${golden}/${CASE}.script ${options}
            --trace ${actual}
    RESULT_VARIABLE status)
endif()
if(NOT status EQUAL 0)
  message(FATAL_ERROR "golden case ${CASE}: the run failed (${status})")
endif()

if(UPDATE)
  file(COPY_FILE ${actual} ${expected})
  message(STATUS "wrote ${expected}")
  return()
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${actual} ${expected}
                RESULT_VARIABLE differs)
if(differs)
  # diff is part of every Debian system; its output goes to the test's log.
  execute_process(COMMAND diff -u ${expected} ${actual})
  message(FATAL_ERROR "golden case ${CASE} differs from ${expected} (diff above). "
    "If the change is meant, regenerate with tools/golden.sh and say why in the commit.")
endif()
