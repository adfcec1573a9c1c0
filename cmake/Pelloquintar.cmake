# Small helpers shared by every folder.

# pq_add_library(<name> [SOURCES_GLOB]) : a static library pq_<name> made of
# the folder's .cpp files; includes are rooted at the repository.
function(pq_add_library name)
  file(GLOB _sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_library(pq_${name} STATIC ${_sources})
  target_include_directories(pq_${name} PUBLIC ${PROJECT_SOURCE_DIR})
endfunction()

# pq_add_test_binary(<name> LABEL <label> [QT_MAIN] LIBS <libs...>) : one
# GoogleTest binary of every *_test.cpp in the calling folder. QT_MAIN runs
# the tests inside a QCoreApplication (tests/support/qt_main.cpp) whose
# XDG folders point into a temporary folder, instead of gtest_main.
function(pq_add_test_binary name)
  cmake_parse_arguments(ARG "QT_MAIN" "LABEL" "LIBS" ${ARGN})
  file(GLOB _sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp
                                       ${CMAKE_CURRENT_SOURCE_DIR}/support/*.cpp)
  if(ARG_QT_MAIN)
    find_package(Qt6 REQUIRED COMPONENTS Core)
    add_executable(${name} ${_sources} ${PROJECT_SOURCE_DIR}/tests/support/qt_main.cpp)
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} Qt6::Core GTest::gtest GTest::gmock)
  else()
    add_executable(${name} ${_sources})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  endif()
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
  target_compile_definitions(${name} PRIVATE PQ_TEST_DATA_DIR="${PROJECT_SOURCE_DIR}/tests/data")
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST PROPERTIES LABELS ${ARG_LABEL})
endfunction()

# Adds every direct subfolder of the calling folder that has a CMakeLists.txt.
function(pq_add_subfolders)
  file(GLOB _children LIST_DIRECTORIES true ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT _children)
  foreach(_child ${_children})
    if(IS_DIRECTORY ${_child} AND EXISTS ${_child}/CMakeLists.txt)
      add_subdirectory(${_child})
    endif()
  endforeach()
endfunction()
