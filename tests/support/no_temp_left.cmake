# cmake -DPROGRAMS=<a>|<b>... -DFOLDER=<dir> -P no_temp_left.cmake
# Runs each test program with TMPDIR set to an empty folder and fails when
# the program fails or leaves anything in the folder.
string(REPLACE "|" ";" programs "${PROGRAMS}")
foreach(program ${programs})
  file(REMOVE_RECURSE "${FOLDER}")
  file(MAKE_DIRECTORY "${FOLDER}")
  execute_process(COMMAND ${CMAKE_COMMAND} -E env TMPDIR=${FOLDER} ${program}
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${program} failed (${status}):\n${out}")
  endif()
  file(GLOB left LIST_DIRECTORIES true "${FOLDER}/*" "${FOLDER}/.*")
  if(left)
    message(FATAL_ERROR "${program} left in TMPDIR: ${left}")
  endif()
endforeach()
file(REMOVE_RECURSE "${FOLDER}")
message(STATUS "no temporary folder left")
