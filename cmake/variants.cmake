# Build-time variants. Every variant is its own target, named
#   library:  rtree-<flavour>-d<DIM>        flavour: builder | query
#   programs: bin/<program>[-<mode or option set>]-d<DIM>
# and bin/brask, bin/x_zorv are copies of the default choice.

# The library holds the R-tree (index/) and the index directory's rules
# that both programs share (indexdir/): the tree's file is written through
# indexdir's file stream, and indexdir's checks report through index/check.h,
# so the two compile together, with one DIM and one set of definitions.
set(INDEX_SOURCES
  check.cpp rectangle.cpp diskfile.cpp node.cpp indexnode.cpp leafnode.cpp
  rtree.cpp split.cpp insert.cpp search.cpp)
set(INDEXDIR_SOURCES filestream.cpp)
list(TRANSFORM INDEX_SOURCES PREPEND ${CMAKE_SOURCE_DIR}/index/ OUTPUT_VARIABLE RTREE_SOURCES)
list(TRANSFORM INDEXDIR_SOURCES PREPEND ${CMAKE_SOURCE_DIR}/indexdir/ OUTPUT_VARIABLE srcs)
list(APPEND RTREE_SOURCES ${srcs})
set(RTREE_INCLUDE_DIRS ${CMAKE_SOURCE_DIR}/index ${CMAKE_SOURCE_DIR}/indexdir)

function(add_rtree_library flavour dim)
  set(target rtree-${flavour}-d${dim})
  add_library(${target} STATIC ${RTREE_SOURCES})
  target_include_directories(${target} PUBLIC ${RTREE_INCLUDE_DIRS})
  target_compile_definitions(${target} PUBLIC DIM=${dim})
  if(flavour STREQUAL "query")
    target_compile_definitions(${target} PUBLIC INDEX_QUERY)
  endif()
endfunction()

# Copies a variant program to bin/<name> after it is built.
function(add_default_program name variant)
  add_custom_target(${name}-default ALL
    COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:${variant}>
            ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/${name}
    DEPENDS ${variant}
    COMMENT "bin/${name} is ${variant}")
endfunction()
