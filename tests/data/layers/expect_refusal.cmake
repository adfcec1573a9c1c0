# Configures the tree in upward/ and passes when CMake refuses it with the
# expected one-line messages.
#   cmake -DPQ_REPOSITORY=<repository> -DPQ_BUILD=<folder> -P expect_refusal.cmake
execute_process(COMMAND ${CMAKE_COMMAND} -S ${CMAKE_CURRENT_LIST_DIR}/upward -B ${PQ_BUILD} -G Ninja
                        -DPQ_REPOSITORY=${PQ_REPOSITORY}
                RESULT_VARIABLE _result OUTPUT_VARIABLE _output ERROR_VARIABLE _output)
if(_result EQUAL 0)
  message(FATAL_ERROR "the upward links were accepted:\n${_output}")
endif()
foreach(_line
    " pq_kit (layer kit) may not link pq_session (layer session): a higher layer\n"
    " pq_storage (layer storage) may not link pq_session (layer session): a higher layer\n"
    " pq_destinations (layer destinations) may not link pq_sources_folders (layer sources): the implementations of sources and destinations never use each other\n"
    " pq_ui_common (layer ui/common) may not link pq_ui_list (layer ui/list): a higher layer\n"
    " pq_ui_fixtures (layer ui/common) may not link pq_ui_list (layer ui/list): a higher layer\n"
    " pq_ui_common_shots (layer ui/common) may not link pq_ui_list (layer ui/list): a higher layer\n")
  string(FIND "${_output}" "${_line}" _at)
  if(_at EQUAL -1)
    message(FATAL_ERROR "missing the line\n${_line}in:\n${_output}")
  endif()
endforeach()
# A link down the ui folders passes, and so does the application's screens'.
string(FIND "${_output}" " pq_ui_list (layer ui/list) may not link" _at)
if(NOT _at EQUAL -1)
  message(FATAL_ERROR "the list's link to the common views was refused:\n${_output}")
endif()
string(FIND "${_output}" " pq_app_shots (layer app) may not link" _at)
if(NOT _at EQUAL -1)
  message(FATAL_ERROR "the application's screens' link to the list was refused:\n${_output}")
endif()
