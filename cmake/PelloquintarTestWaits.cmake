# No C++ file under tests/ waits with Qt's QTRY_* macros. The tests run under
# GoogleTest, not QTest: a QTRY_* that times out returns from the test, which
# then passes. tests/support/eventually.h has the waits that fail instead.
# Run as a script by the `test_waits` test:
#   cmake -DPQ_SOURCE_DIR=<repository> -P PelloquintarTestWaits.cmake

if(NOT PQ_SOURCE_DIR)
  message(FATAL_ERROR "usage: cmake -DPQ_SOURCE_DIR=<repository> -P ${CMAKE_CURRENT_LIST_FILE}")
endif()

file(GLOB_RECURSE _files RELATIVE "${PQ_SOURCE_DIR}" "${PQ_SOURCE_DIR}/tests/*.cpp" "${PQ_SOURCE_DIR}/tests/*.h")
set(_uses 0)
foreach(_file ${_files})
  file(READ "${PQ_SOURCE_DIR}/${_file}" _text)
  # Each use, by its line: the text before it counts the line breaks.
  set(_done 0)
  set(_line 1)
  while(NOT _done)
    string(REGEX MATCH "QTRY_[A-Z_]*\\(" _macro "${_text}")
    if(NOT _macro)
      set(_done 1)
    else()
      string(FIND "${_text}" "${_macro}" _at)
      string(SUBSTRING "${_text}" 0 ${_at} _before)
      string(REGEX MATCHALL "\n" _breaks "${_before}")
      list(LENGTH _breaks _count)
      math(EXPR _line "${_line} + ${_count}")
      message("${_file}:${_line}: ${_macro}...) passes when it times out under GoogleTest; "
              "use PQ_ASSERT_EVENTUALLY of support/eventually.h")
      math(EXPR _uses "${_uses} + 1")
      string(LENGTH "${_macro}" _length)
      math(EXPR _after "${_at} + ${_length}")
      string(SUBSTRING "${_text}" ${_after} -1 _text)
    endif()
  endwhile()
endforeach()
if(_uses GREATER 0)
  message(FATAL_ERROR "${_uses} QTRY_* wait(s) in GoogleTest tests")
endif()
