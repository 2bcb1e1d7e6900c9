# Test of the all-pairs baseline's tie rule: two identical objects and one
# that both dominate. x_zorv keeps one of the pair; so must the baseline.
#   cmake -DBIN=<bin dir> -DWORK=<scratch dir> -P allpairs_ties.cmake
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/index)
file(WRITE ${WORK}/objects.txt "3 2\n0 2\n0 1 1\n1 2 2\n1 2\n0 1 1\n1 2 2\n2 1\n0 5 5\n")
execute_process(COMMAND ${BIN}/brask-real-d2 ${WORK}/objects.txt ${WORK}/index
                RESULT_VARIABLE status ERROR_QUIET)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "brask-real-d2 ended with ${status}")
endif()
foreach(program x_zorv-d2 zorv-allpairs-d2)
  execute_process(COMMAND ${BIN}/${program} ${WORK}/index
                  OUTPUT_VARIABLE out RESULT_VARIABLE status ERROR_QUIET)
  string(REGEX MATCH "([0-9]+) # (ZORV SIZE|all-pairs skyline)" line "${out}")
  if(NOT status EQUAL 0 OR NOT CMAKE_MATCH_1 STREQUAL "1")
    message(FATAL_ERROR "${program}: status ${status}, skyline '${CMAKE_MATCH_1}', want 1:\n${out}")
  endif()
endforeach()
