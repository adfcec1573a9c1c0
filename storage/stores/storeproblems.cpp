/*
 * Keeps the standing problems in one vector, in the order they were reported, with at most one
 * entry for a file and kind together. A report does nothing when that pair has an entry already;
 * the other changes do nothing when it has none. Signals go out after the change is made, so slots
 * see the new state.
 */
#include "storage/stores/storeproblems.h"

#include <algorithm>
#include <utility>

#include <QCoreApplication>
#include <QStringList>
#include <QThread>

#include "platform/core/mainthread.h"
#include "storage/cloud/storagelog.h"

namespace pq::storage {

StoreProblems::StoreProblems(QObject* parent)
    : QObject(parent)
{
}

StoreProblems::~StoreProblems() = default;

std::vector<StoreProblems::Problem>::iterator StoreProblems::find(const QString& file, Kind kind)
{
    return std::find_if(m_problems.begin(), m_problems.end(),
                        [&](const Problem& problem) { return problem.kind == kind && problem.file == file; });
}

void StoreProblems::report(Problem problem)
{
    platform::checkMainThread("StoreProblems::report");
    if (find(problem.file, problem.kind) != m_problems.end())
        return;
    logStorageWarning(qPrintable(problem.title), qPrintable(problem.message));
    m_problems.push_back(std::move(problem));
    // Emitted after the append so that the index is valid: with two problems standing, the third
    // is announced as index 2.
    Q_EMIT problemReported(static_cast<int>(m_problems.size()) - 1);
    Q_EMIT problemsChanged();
}

void StoreProblems::resolve(const QString& file, Kind kind)
{
    platform::checkMainThread("StoreProblems::resolve");
    const auto it = find(file, kind);
    if (it == m_problems.end())
        return;
    m_problems.erase(it);
    Q_EMIT problemsChanged();
}

void StoreProblems::acknowledge(const QString& file, Kind kind)
{
    platform::checkMainThread("StoreProblems::acknowledge");
    const auto it = find(file, kind);
    if (it == m_problems.end())
        return;
    // Taken out first, because the erase below would destroy it and because a failure that stays
    // must not run it twice. It is called last, when nothing uses the iterator any more, since a
    // callback may change the list.
    const std::function<void()> seen = std::exchange(it->onSeen, {});
    // A waiting entry stays here too, although it is no failure: only resolve() ends it.
    if (kind == Kind::setAside) {
        m_problems.erase(it);
        Q_EMIT problemsChanged();
    }
    if (seen)
        seen();
}

void StoreProblems::describe(const QString& file, Kind kind, QString summary, QString details,
                             QString acknowledgeLabel)
{
    platform::checkMainThread("StoreProblems::describe");
    const auto it = find(file, kind);
    if (it == m_problems.end())
        return;
    it->summary = std::move(summary);
    it->details = std::move(details);
    it->acknowledgeLabel = std::move(acknowledgeLabel);
    Q_EMIT problemsChanged();
}

const StoreProblems::Problem* StoreProblems::problem(const QString& file, Kind kind) const
{
    // The result points into the vector, so it must be used before the next report or removal,
    // either of which can leave it dangling.
    const auto it = std::find_if(m_problems.begin(), m_problems.end(),
                                 [&](const Problem& problem) { return problem.kind == kind && problem.file == file; });
    return it == m_problems.end() ? nullptr : &*it;
}

bool StoreProblems::hasFailures() const
{
    return std::any_of(m_problems.begin(), m_problems.end(), [](const Problem& problem) { return problem.isFailure(); });
}

QStringList StoreProblems::lines() const
{
    QStringList lines;
    for (const Problem& problem : m_problems)
        lines << problem.message;
    return lines;
}

} // namespace pq::storage
