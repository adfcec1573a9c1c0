// The platform makes the ways work moves between threads: accepted.
#include <thread>
auto chained = future.then(&pool, work);
std::thread own(watch);
QCoro::Task<> Pool::drain()
{
    const auto keep = shared_from_this();
    co_await idle();
}
