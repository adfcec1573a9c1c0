/*
 * Presents the problems of the stores one at a time. The queue holds only file and kind, in order
 * of arrival, and the words are looked up in StoreProblems each time they are asked for. Reports
 * add keys, acknowledge() and cancel() take them out, and prune() drops those whose problem has
 * gone.
 */
#include "app/storeproblemalert.h"

#include <algorithm>

namespace pq::app {

using storage::StoreProblems;

const QString StoreProblemAlert::okText = QStringLiteral("OK");
const QString StoreProblemAlert::cancelText = QStringLiteral("Not Now");

StoreProblemAlert::StoreProblemAlert(StoreProblems& problems, QObject* parent)
    : QObject(parent)
    , m_problems(problems)
{
    connect(&m_problems, &StoreProblems::problemReported, this, &StoreProblemAlert::enqueue);
    // A problem told again is resolved and reported in one go: what went is
    // dropped once both are done.
    connect(&m_problems, &StoreProblems::problemsChanged, this, [this] {
        QMetaObject::invokeMethod(this, &StoreProblemAlert::prune, Qt::QueuedConnection);
        Q_EMIT currentChanged();
    });
    // Problems reported before this object existed sent it no signal, so they are queued here.
    for (int i = 0; i < static_cast<int>(m_problems.problems().size()); ++i)
        enqueue(i);
}

StoreProblemAlert::~StoreProblemAlert() = default;

void StoreProblemAlert::enqueue(int index)
{
    const StoreProblems::Problem& problem = m_problems.problems().at(static_cast<std::size_t>(index));
    Key key{problem.file, problem.kind};
    // A file and kind is queued once, so a problem told again keeps its place. The signal is sent
    // all the same, since its words may be new.
    if (std::find(m_queue.begin(), m_queue.end(), key) == m_queue.end())
        m_queue.push_back(std::move(key));
    Q_EMIT currentChanged();
}

void StoreProblemAlert::prune()
{
    const auto gone = std::remove_if(m_queue.begin(), m_queue.end(),
                                     [&](const Key& key) { return !m_problems.problem(key.first, key.second); });
    if (gone == m_queue.end())
        return;
    m_queue.erase(gone, m_queue.end());
    Q_EMIT currentChanged();
}

const StoreProblems::Problem* StoreProblemAlert::current() const
{
    // A key can outlast its problem until the queued prune() runs, so such keys are skipped here.
    for (const Key& key : m_queue)
        if (const StoreProblems::Problem* problem = m_problems.problem(key.first, key.second))
            return problem;
    return nullptr;
}

int StoreProblemAlert::showing() const
{
    // Counted by the same rule as current(): three keys, one of them already resolved, give 2.
    return static_cast<int>(std::count_if(m_queue.begin(), m_queue.end(), [&](const Key& key) {
        return m_problems.problem(key.first, key.second) != nullptr;
    }));
}

QString StoreProblemAlert::title() const
{
    const StoreProblems::Problem* problem = current();
    return problem ? problem->title : QString();
}

QString StoreProblemAlert::text() const
{
    const StoreProblems::Problem* problem = current();
    if (!problem)
        return {};
    return problem->summary.isEmpty() ? problem->message : problem->summary;
}

QString StoreProblemAlert::details() const
{
    const StoreProblems::Problem* problem = current();
    return problem ? problem->details : QString();
}

QString StoreProblemAlert::acknowledgeText() const
{
    const StoreProblems::Problem* problem = current();
    return problem && !problem->acknowledgeLabel.isEmpty() ? problem->acknowledgeLabel : okText;
}

bool StoreProblemAlert::canCancel() const
{
    const StoreProblems::Problem* problem = current();
    // Cancelling is offered only for a problem with an onSeen action, where declining differs from
    // acknowledging.
    return problem && static_cast<bool>(problem->onSeen);
}

void StoreProblemAlert::acknowledge()
{
    const StoreProblems::Problem* problem = current();
    if (!problem)
        return;
    // Copied before the acknowledgement, after which `problem` may no longer be valid. The key
    // leaves the queue first, so anything that asks meanwhile gets the next problem.
    const Key key{problem->file, problem->kind};
    std::erase(m_queue, key);
    m_problems.acknowledge(key.first, key.second);
    Q_EMIT currentChanged();
}

void StoreProblemAlert::cancel()
{
    const StoreProblems::Problem* problem = current();
    if (!problem)
        return;
    // Only the queue forgets the problem; StoreProblems is not told, and a new report of the same
    // file and kind queues it again.
    std::erase(m_queue, Key{problem->file, problem->kind});
    Q_EMIT currentChanged();
}

} // namespace pq::app
