# The test world: the headers of tests/support (a session's surroundings,
# scripted sources and sessions, photo builders, image sources, a private
# home, the benchmarks' main) and of the test folders' support/ folders, with
# the test data, for the tests and the benchmarks alike, whichever of the two
# is built. Included from the top folder before either. Headers only: a user
# links the libraries of the parts it uses.
add_library(pq_test_world INTERFACE)
target_include_directories(pq_test_world INTERFACE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
target_compile_definitions(pq_test_world INTERFACE PQ_TEST_DATA_DIR="${PROJECT_SOURCE_DIR}/tests/data")
