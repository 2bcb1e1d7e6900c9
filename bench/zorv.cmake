# The all-pairs skyline baseline of bench/zorv_bench.sh, for every DIM:
# bin/zorv-allpairs-d<DIM>. Needs no Google Benchmark.
foreach(dim ${ALL_DIMS})
  add_executable(zorv-allpairs-d${dim} ${CMAKE_CURRENT_LIST_DIR}/zorv_allpairs.cpp)
  target_link_libraries(zorv-allpairs-d${dim} PRIVATE zorv-full-d${dim})
endforeach()

if(BUILD_TESTING)
  add_test(NAME zorv-allpairs-ties-d2
           COMMAND ${CMAKE_COMMAND} -DBIN=${CMAKE_RUNTIME_OUTPUT_DIRECTORY}
                   -DWORK=${CMAKE_CURRENT_BINARY_DIR}/allpairs-ties
                   -P ${CMAKE_CURRENT_LIST_DIR}/allpairs_ties.cmake)
endif()
