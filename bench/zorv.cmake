# The all-pairs skyline baseline of bench/zorv_bench.sh, for every DIM:
# bin/zorv-allpairs-d<DIM>. Needs no Google Benchmark.
foreach(dim ${ALL_DIMS})
  add_executable(zorv-allpairs-d${dim} ${CMAKE_CURRENT_LIST_DIR}/zorv_allpairs.cpp)
  target_link_libraries(zorv-allpairs-d${dim} PRIVATE zorv-full-d${dim})
endforeach()
