# Writes the checksum ccache reads in place of a precompiled header
# (pch_external_checksum): gcc's .gch files differ from build to build even
# for the same headers, so hashing them would keep every unit built with
# one from being shared between build folders. The checksum stands for what
# the header is made of instead: the compiler, the donor's flags, and the
# header set preprocessed with its macros.
#   cmake -DCOMPILER=<c++> -DFLAGS=<file> -DHEADER=<cmake_pch.hxx> -DOUTPUT=<gch>.sum -P PelloquintarPchSum.cmake
# FLAGS holds the donor's definitions, include folders, options and the
# compiler's own include folders, a line each: "D <definitions>",
# "I <folders>", "O <options>", "S <folders>", items separated by "|".
cmake_minimum_required(VERSION 3.25)
foreach(_var COMPILER FLAGS HEADER OUTPUT)
  if(NOT DEFINED ${_var})
    message(FATAL_ERROR "${_var} is not set")
  endif()
endforeach()

file(STRINGS "${FLAGS}" _lines)
set(_defines "")
set(_folders "")
set(_options "")
set(_implicit "")
foreach(_line ${_lines})
  string(SUBSTRING "${_line}" 0 2 _kind)
  string(SUBSTRING "${_line}" 2 -1 _items)
  string(REPLACE "|" ";" _items "${_items}")
  if(_kind STREQUAL "D ")
    set(_defines ${_items})
  elseif(_kind STREQUAL "I ")
    set(_folders ${_items})
  elseif(_kind STREQUAL "O ")
    set(_options ${_items})
  elseif(_kind STREQUAL "S ")
    set(_implicit ${_items})
  endif()
endforeach()
# What changes the preprocessed text: definitions, the standard, include
# folders other than the compiler's own (naming those breaks #include_next).
set(_args "")
foreach(_define ${_defines})
  list(APPEND _args "-D${_define}")
endforeach()
foreach(_option ${_options})
  if(_option MATCHES "^-(D|U|std=)")
    list(APPEND _args "${_option}")
  endif()
endforeach()
foreach(_folder ${_folders})
  if(NOT _folder IN_LIST _implicit)
    list(APPEND _args -isystem "${_folder}")
  endif()
endforeach()

execute_process(COMMAND "${COMPILER}" --version OUTPUT_VARIABLE _version RESULT_VARIABLE _result)
if(NOT _result EQUAL 0)
  message(FATAL_ERROR "${COMPILER} --version failed")
endif()
# The header's "#pragma system_header" draws a warning when it is the main
# file: keep the compiler's words for a failure.
execute_process(COMMAND "${COMPILER}" ${_args} -E -dD -P -x c++-header "${HEADER}"
                OUTPUT_FILE "${OUTPUT}.i" ERROR_VARIABLE _errors RESULT_VARIABLE _result)
if(NOT _result EQUAL 0)
  file(REMOVE "${OUTPUT}.i")
  message(FATAL_ERROR "could not preprocess ${HEADER}:\n${_errors}")
endif()
file(SHA256 "${OUTPUT}.i" _headers)
file(REMOVE "${OUTPUT}.i")
file(SHA256 "${FLAGS}" _flags)
string(SHA256 _version "${_version}")
file(WRITE "${OUTPUT}" "${_version} ${_flags} ${_headers}\n")
