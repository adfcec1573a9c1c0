// A test moves work between threads by a way of its own: refused.
void hammer()
{
    std::vector<std::thread> readers;
    const auto rows = pool.run(build).then([](Rows rows) { return rows; });
}
QCoro::Task<> FakeStore::save()
{
    const auto keep = weak_from_this().lock();
    co_await write();
}
// The platform's own thread: accepted.
void hammerAsItShould()
{
    std::vector<pq::platform::OwnThread> readers;
}
