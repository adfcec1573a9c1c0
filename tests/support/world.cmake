# The test world: the scripted source and destination, the loopback HTTP
# server and its certificates (compiled here), and the headers of
# tests/support (a session's surroundings, scripted loads and sessions, photo
# builders, image sources, a private home, the benchmarks' main) and of the
# test folders' support/ folders, with the test data. A static library with
# no test framework: the tests, the benchmarks, the views' fixtures and
# pelloquintar-shot all build on it, so it is made whatever is built. Its
# headers-only parts need the libraries of the parts they use linked by
# their user.
find_package(Qt6 REQUIRED COMPONENTS Core Network Quick)
find_package(QCoro6 REQUIRED COMPONENTS Core)
add_library(pq_test_world STATIC
  ${CMAKE_CURRENT_LIST_DIR}/scripteddestination.cpp
  ${CMAKE_CURRENT_LIST_DIR}/scriptedsource.cpp
  ${CMAKE_CURRENT_LIST_DIR}/loopbackhttpserver.cpp
  ${CMAKE_CURRENT_LIST_DIR}/testcertificates.cpp)
set_target_properties(pq_test_world PROPERTIES AUTOMOC ON)
target_include_directories(pq_test_world PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
target_compile_definitions(pq_test_world PUBLIC PQ_TEST_DATA_DIR="${PROJECT_SOURCE_DIR}/tests/data")
target_link_libraries(pq_test_world PUBLIC pq_contracts pq_destinations pq_composition pq_platform_core Qt6::Core Qt6::Network
                      QCoro6::Core)

# The whole window as main() makes it (windowrig.h), for the tests that drive
# it: a library of its own, since it stands on the application.
add_library(pq_test_window_rig STATIC ${CMAKE_CURRENT_LIST_DIR}/windowrig.cpp)
target_include_directories(pq_test_window_rig PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
target_link_libraries(pq_test_window_rig PUBLIC pq_app pq_composition pq_power pq_platform_core Qt6::Quick)
