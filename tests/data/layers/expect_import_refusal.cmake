# Runs the include check over the tree in imports/ with its own layer map and
# passes when it refuses exactly the includes and the QML imports that reach a
# higher folder of ui (from the views, their fixtures with the tests and their
# screens with pelloquintar-shot), the import of a module no layered folder
# makes, an include of a store or of a source's own header from the views,
# of the decision store, the decisions' files or a destination's
# implementation from the views,
# a call of a process-wide instance or of the system clock below app and
# tools, and, outside the platform, a future chained with .then(, QtConcurrent
# and a std::thread or std::jthread (not in comments, nor std::this_thread),
# a coroutine that keeps its object by hand with a `keep` line and a
# condition that awaits a call (not a named task), also in a
# test or a benchmark (not in the platform's own tests).
#   cmake -DPQ_REPOSITORY=<repository> -P expect_import_refusal.cmake
execute_process(COMMAND ${CMAKE_COMMAND} -DPQ_SOURCE_DIR=${CMAKE_CURRENT_LIST_DIR}/imports
                        -DPQ_LAYER_MAP=${CMAKE_CURRENT_LIST_DIR}/imports/layers.txt
                        -P ${PQ_REPOSITORY}/cmake/PelloquintarLayers.cmake
                RESULT_VARIABLE _result OUTPUT_VARIABLE _output ERROR_VARIABLE _output)
if(_result EQUAL 0)
  message(FATAL_ERROR "the upward include and import were accepted:\n${_output}")
endif()
foreach(_line
    "ui/common/commonview.h (layer ui/common) includes ui/list/listview.h (layer ui/list): a higher layer\n"
    "ui/rails/RailsView.qml (layer ui/rails) imports Pelloquintar.List of ui/list (layer ui/list): a higher layer\n"
    "ui/common/CommonView.qml (layer ui/common) imports Pelloquintar.TestRig, which no layered folder makes\n"
    "tests/ui/common/fixtures/commonfixture.h (layer ui/common) includes ui/list/listview.h (layer ui/list): a higher layer\n"
    "tools/shot/screens/rails/RailsScreen.qml (layer ui/rails) imports Pelloquintar.List of ui/list (layer ui/list): a higher layer\n"
    "ui/common/commonstore.cpp (layer ui/common) calls pq::Store::shared(): only app and tools use a process-wide instance\n"
    "ui/common/commonclock.cpp (layer ui/common) calls Clock::system(): only app and tools choose the clock\n"
    "ui/list/listrows.cpp (layer ui/list) includes storage/places/placenamecache.h: the views use the sources and the stores through the contracts and the session\n"
    "ui/list/listrows.cpp (layer ui/list) includes decisions/reviewdecisionstore.h: the views decide and commit through the session\n"
    "ui/list/listrows.cpp (layer ui/list) includes decisions/reviewdecisionpersistence.h: the views decide and commit through the session\n"
    "ui/list/listrows.cpp (layer ui/list) includes destinations/photos/photoscommitexecutors.h: the views decide and commit through the session\n"
    "ui/list/listrows.cpp (layer ui/list) includes destinations/photos/rejectalbumcatalog.h: the views decide and commit through the session\n"
    "ui/list/listrows.cpp (layer ui/list) includes destinations/sourcerejectdestinationstore.h: the views decide and commit through the session\n"
    "ui/list/listwork.cpp (layer ui/list) chains a future with .then(: hand the work off with platform::LatestWork, or await it in a task\n"
    "ui/list/listwork.cpp (layer ui/list) uses QtConcurrent: fork the work with platform::ForkedWork\n"
    "ui/list/listwork.cpp (layer ui/list) uses std::thread: work runs on the platform's pools\n"
    "ui/list/listwork.cpp (layer ui/list) uses std::jthread: work runs on the platform's pools\n"
    "tests/list/listwork_test.cpp uses std::thread: work runs on the platform's pools\n"
    "tests/list/listwork_test.cpp chains a future with .then(: hand the work off with platform::LatestWork, or await it in a task\n"
    "bench/list/listbench.cpp uses std::jthread: work runs on the platform's pools\n"
    "ui/list/listwork.cpp (layer ui/list) keeps its object by hand: make the coroutine a platform::KeptTask\n"
    "tests/list/listwork_test.cpp keeps its object by hand: make the coroutine a platform::KeptTask\n"
    "ui/list/listwork.cpp (layer ui/list) awaits a call in a condition, which g++ 12 mishandles: name the task, then await it\n"
    "28 include(s), import(s) or call(s) break the layers")
  string(FIND "${_output}" "${_line}" _at)
  if(_at EQUAL -1)
    message(FATAL_ERROR "missing the line\n${_line}\nin:\n${_output}")
  endif()
endforeach()
