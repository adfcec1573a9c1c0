// The platform makes the ways work moves between threads: accepted.
#include <thread>
auto chained = future.then(&pool, work);
std::thread own(watch);
