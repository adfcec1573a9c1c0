// Moves work between threads by a way of its own: refused.
void listWork()
{
    pool.run(build)
        .then([](Rows rows) { take(rows); });
    future.then (this, [] {});
    QtConcurrent::blockingMap(&pool, rows, decode);
    std::thread walker(walk);
    std::jthread watcher(watch);
}
// A coroutine that keeps its object by hand: refused.
QCoro::Task<> ListRows::save()
{
    const auto keep = shared_from_this();
    co_await write();
}
QCoro::Task<> ListPart::load()
{
    const auto keep = m_keepAlive();
    co_await read();
}
QCoro::Task<> ListRows::analyze()
{
    const std::shared_ptr<ListRows> self = shared_from_this();
    auto owner = weak_from_this().lock();
    co_await read();
}
// Awaits a call in a condition: refused.
QCoro::Task<> ListRows::reload()
{
    if (co_await m_store->changed())
        co_await read();
    if (ready && !(co_await changed()))
        co_return;
}
// A named task in a condition, a call awaited in a statement: accepted.
QCoro::Task<> ListRows::reloadAsItShould()
{
    auto looking = m_store->changed();
    if (co_await std::move(looking))
        co_await read();
    if (!co_await std::move(looking))
        co_return;
}
// Said in a comment, a name of the like, or the platform's own: accepted.
// Not .then( nor QtConcurrent nor std::thread here.
/* and not
 * std::thread here either */
void listWorkAsItShould()
{
    std::this_thread::yield(); // a walk is no std::thread
    const bool thenable = ok.thenable();
    m_work.start(TaskPriority::userInitiated, build, [this](Rows rows) { take(rows); });
    pq::platform::OwnThread watch(check);
}
// Kept by its task; a keep of another kind, or in a comment: accepted.
pq::platform::KeptTask<> ListRows::saveAsItShould()
{
    const bool keep = rows.empty(); // not: const auto keep = shared_from_this();
    co_await write(keep);
}
// Watched by a weak pointer; the object naming what keeps it: accepted.
void ListRows::watch()
{
    std::weak_ptr<ListRows> weak = weak_from_this();
    m_work.start(TaskPriority::userInitiated, build, [weak](Rows rows) { take(rows); });
}
std::shared_ptr<const void> ListRows::keepAlive() { return shared_from_this(); }
