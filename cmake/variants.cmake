# Build-time variants. Every variant is its own target, named
#   library:  rtree-<flavour>-d<DIM>        flavour: builder | query
#   programs: bin/<program>[-<mode or option set>]-d<DIM>
# and bin/brask, bin/x_zorv are copies of the default choice.

set(INDEX_SOURCES
  check.cpp rectangle.cpp diskfile.cpp filestream.cpp node.cpp indexnode.cpp leafnode.cpp
  rtree.cpp split.cpp insert.cpp search.cpp)

function(add_rtree_library flavour dim)
  set(target rtree-${flavour}-d${dim})
  list(TRANSFORM INDEX_SOURCES PREPEND ${CMAKE_SOURCE_DIR}/index/ OUTPUT_VARIABLE srcs)
  add_library(${target} STATIC ${srcs})
  target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR}/index)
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
