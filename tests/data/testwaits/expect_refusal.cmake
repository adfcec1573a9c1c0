# Runs the QTRY_* check over a tree of one test file it writes, and passes
# when it refuses exactly that file's two waits, each by its line.
#   cmake -DPQ_REPOSITORY=<repository> -DPQ_BUILD=<folder> -P expect_refusal.cmake
file(REMOVE_RECURSE "${PQ_BUILD}")
file(WRITE "${PQ_BUILD}/tests/ui/waits_test.cpp"
     "// QTRY_* in a comment is no wait\nTEST(Waits, Wait)\n{\n    QTRY_VERIFY(shown);\n    QTRY_COMPARE_WITH_TIMEOUT(count, 2, 500);\n}\n")
execute_process(COMMAND ${CMAKE_COMMAND} -DPQ_SOURCE_DIR=${PQ_BUILD} -P ${PQ_REPOSITORY}/cmake/PelloquintarTestWaits.cmake
                RESULT_VARIABLE _result OUTPUT_VARIABLE _output ERROR_VARIABLE _output)
if(_result EQUAL 0)
  message(FATAL_ERROR "the QTRY_* waits were accepted:\n${_output}")
endif()
foreach(_line "tests/ui/waits_test.cpp:4: QTRY_VERIFY(...)" "tests/ui/waits_test.cpp:5: QTRY_COMPARE_WITH_TIMEOUT(...)"
              "2 QTRY_* wait(s) in GoogleTest tests")
  string(FIND "${_output}" "${_line}" _at)
  if(_at EQUAL -1)
    message(FATAL_ERROR "missing the line\n${_line}\nin:\n${_output}")
  endif()
endforeach()
