# The exact dominance test against its grid reference (bin/dominate-bench-d3
# and bin/dominate-bench-d5), in the full option set.
foreach(dim 3 5)
  add_executable(dominate-bench-d${dim} ${CMAKE_CURRENT_LIST_DIR}/dominate_bench.cpp)
  target_link_libraries(dominate-bench-d${dim} PRIVATE zorv-full-d${dim} benchmark::benchmark)
endforeach()
