# One CTest test per GoogleTest suite: `<binary> --gtest_filter=<Suite>.*`.
#
# A test process costs 0.1 to 0.2 s of CPU before its first test (the
# dynamic loader binding Qt, OpenCV and libvips), about as much as most of
# our tests themselves; one process per suite instead of one per test halves
# the CPU time of the whole run. The tests of a suite share the process and
# its temporary XDG folders (tests/support/qt_main.cpp), as they do when a
# developer runs the binary; a suite whose tests need a process each keeps
# gtest_discover_tests (tests/window).
#
# Like gtest_discover_tests(... DISCOVERY_MODE PRE_TEST), the suites are
# listed when ctest starts, from the binary built last:
#   pq_discover_test_suites(<target> [PROPERTIES <name> <value>...])
# To run one test of a suite: <binary> --gtest_filter=<Suite>.<Test>.

set(_PQ_TEST_SUITES_SCRIPT ${CMAKE_CURRENT_LIST_FILE})

function(pq_discover_test_suites target)
  cmake_parse_arguments(ARG "" "" "PROPERTIES" ${ARGN})
  set(_dir ${CMAKE_CURRENT_BINARY_DIR})
  set(_include ${_dir}/${target}_suites_include.cmake)
  set(_list ${_dir}/${target}_suites.cmake)
  set(_exe $<TARGET_FILE:${target}>)
  file(GENERATE OUTPUT ${_include} CONTENT
"if(EXISTS \"${_exe}\")
  if(NOT EXISTS \"${_list}\" OR NOT \"${_list}\" IS_NEWER_THAN \"${_exe}\"
     OR NOT \"${_list}\" IS_NEWER_THAN \"\${CMAKE_CURRENT_LIST_FILE}\")
    include(\"${_PQ_TEST_SUITES_SCRIPT}\")
    _pq_write_test_suites(\"${_exe}\" \"${_dir}\" \"${_list}\" [==[${ARG_PROPERTIES}]==])
  endif()
  include(\"${_list}\")
else()
  add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)
endif()
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${_include})
endfunction()

# Runs inside ctest: lists the binary's suites and writes their tests.
function(_pq_write_test_suites exe dir out properties)
  execute_process(COMMAND ${exe} --gtest_list_tests
                  WORKING_DIRECTORY ${dir}
                  TIMEOUT 120
                  OUTPUT_VARIABLE _output ERROR_VARIABLE _error
                  RESULT_VARIABLE _result)
  if(NOT _result EQUAL 0)
    message(FATAL_ERROR "Listing the tests of ${exe} failed (${_result}):\n${_output}\n${_error}")
  endif()
  string(REPLACE ";" "\\;" _output "${_output}")
  string(REPLACE "\n" ";" _lines "${_output}")
  set(_script "")
  foreach(_line IN LISTS _lines)
    # A suite's line starts in the first column: "Suite." or "Prefix/Suite/0.  # TypeParam = …".
    if(_line MATCHES "^([^ #]+)\\.")
      set(_suite ${CMAKE_MATCH_1})
      string(APPEND _script "add_test([==[${_suite}]==] [==[${exe}]==] [==[--gtest_filter=${_suite}.*]==])\n")
      string(APPEND _script "set_tests_properties([==[${_suite}]==] PROPERTIES WORKING_DIRECTORY [==[${dir}]==] ${properties})\n")
    endif()
  endforeach()
  file(WRITE ${out} "${_script}")
endfunction()
