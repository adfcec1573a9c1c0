#include "decisions/decisionholdpolicy.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "platform/core/mainthread.h"
#include "platform/core/serialexecutor.h"

namespace pq::decisions {

namespace {

using Board = storage::StoreProblems::Kind;

// One writer for the records of every persistence of the process, in call
// order; waiting for another process's lock never stops the main thread.
platform::SerialExecutor& recordWriter()
{
    static platform::SerialExecutor* const writer = new platform::SerialExecutor(QStringLiteral("decision holds"));
    return *writer;
}

QCoro::Task<> ignoringError(QCoro::Task<std::optional<QString>> task)
{
    co_await std::move(task);
}

} // namespace

DecisionHoldPolicy::DecisionHoldPolicy(std::shared_ptr<DecisionProblemReports> reports,
                                       std::shared_ptr<UnseenDecisionHolds> unseen, Standing standing)
    : m_reports(std::move(reports))
    , m_unseen(std::move(unseen))
    , m_standing(std::move(standing))
{
}

std::vector<DecisionProblem> DecisionHoldPolicy::holds() const
{
    std::vector<DecisionProblem> holds = m_standing ? m_standing() : std::vector<DecisionProblem>();
    for (const Hold& hold : m_holds) {
        if (hold.lasting)
            holds.push_back(hold.problem);
    }
    for (const Hold& hold : m_holds) {
        if (!hold.lasting)
            holds.push_back(hold.problem);
    }
    return holds;
}

std::optional<QString> DecisionHoldPolicy::message() const
{
    const std::vector<DecisionProblem> holds = this->holds();
    if (holds.empty())
        return std::nullopt;
    return m_reports->holdWords(holds.front()).message;
}

std::optional<QString> DecisionHoldPolicy::title() const
{
    const std::vector<DecisionProblem> holds = this->holds();
    if (holds.empty())
        return std::nullopt;
    return m_reports->holdWords(holds.front()).title;
}

QStringList DecisionHoldPolicy::messages() const
{
    QStringList messages;
    for (const DecisionProblem& hold : holds())
        messages << m_reports->holdWords(hold).message;
    return messages;
}

bool DecisionHoldPolicy::isWaitingForGoAhead() const
{
    const bool standing = m_standing && !m_standing().empty();
    return !standing && !m_holds.empty()
        && std::none_of(m_holds.begin(), m_holds.end(), [](const Hold& hold) { return hold.lasting; });
}

void DecisionHoldPolicy::goAhead()
{
    std::vector<QString> seen;
    for (const Hold& hold : m_holds) {
        if (!hold.lasting)
            seen.push_back(hold.problem.file);
    }
    for (const QString& file : seen) {
        // The board's own go-ahead forgets it; one no longer on the board is
        // forgotten here.
        m_reports->board().acknowledge(file, Board::setAside);
        forgetSeen(file);
    }
}

void DecisionHoldPolicy::holdFor(const DecisionProblem& problem, bool lasting)
{
    if (!lasting) {
        platform::spawn(ignoringError(holdUntilSeen(problem, QString(), false)), "review decisions hold");
        return;
    }
    std::erase_if(m_holds, [&](const Hold& hold) { return hold.problem.file == problem.file && hold.lasting; });
    m_holds.push_back({problem, true});
    m_reports->tell(problem, Board::unreadable, true);
}

platform::KeptTask<std::optional<QString>> DecisionHoldPolicy::holdUntilSeen(DecisionProblem problem, QString replacing,
                                                                             bool noted)
{
    const QString file = problem.file;
    const bool replaces = !replacing.isEmpty() && replacing != file;
    std::erase_if(m_holds, [&](const Hold& hold) {
        return !hold.lasting && (hold.problem.file == file || (replaces && hold.problem.file == replacing));
    });
    m_holds.push_back({problem, false});
    if (replaces)
        m_reports->resolve(replacing, Board::setAside);
    std::weak_ptr<DecisionHoldPolicy> weak = weak_from_this();
    // An earlier text of the same hold gives way.
    m_reports->tell(problem, Board::setAside, true, [weak, file] {
        if (const auto self = weak.lock())
            self->forgetSeen(file);
    });
    if (noted || !m_unseen)
        co_return std::nullopt;
    const DecisionProblemWords words = m_reports->holdWords(problem);
    const UnseenDecisionHolds::Hold note{file, words.title, words.message, problem.aside};
    // A named task: g++ 12 destroys the captures of a lambda made inside a
    // co_await expression twice.
    auto noting = changeRecord([note, replacing](UnseenDecisionHolds& record) { record.put(note, replacing); });
    co_return co_await std::move(noting);
}

void DecisionHoldPolicy::forgetSeen(const QString& file)
{
    if (std::erase_if(m_holds, [&](const Hold& hold) { return hold.problem.file == file && !hold.lasting; }) == 0)
        return;
    if (m_unseen)
        platform::spawn(ignoringError(changeRecord([file](UnseenDecisionHolds& record) { record.remove(file); })),
                        "review decisions hold seen");
}

void DecisionHoldPolicy::withdraw(const QString& file)
{
    m_reports->resolve(file, Board::setAside);
    forgetSeen(file);
}

QCoro::Task<std::optional<QString>> DecisionHoldPolicy::changeRecord(std::function<void(UnseenDecisionHolds&)> change)
{
    // Held weakly: the write ends on its own, and a policy that is gone (its
    // board with it) is told nothing.
    const std::weak_ptr<DecisionHoldPolicy> weak = weak_from_this();
    std::shared_ptr<UnseenDecisionHolds> record = m_unseen;
    ++m_recordChangesPending;
    auto changing = recordWriter().submit([record, change = std::move(change)]() -> std::optional<QString> {
        try {
            change(*record);
            return std::nullopt;
        } catch (const std::exception& error) {
            return QString::fromLocal8Bit(error.what());
        }
    });
    const std::optional<QString> error = co_await changing;
    co_await platform::resumeOnMainThread();
    const auto self = weak.lock();
    if (!self)
        co_return error;
    --m_recordChangesPending;
    m_reports->noteChanged(record->filePath(), error);
    co_return error;
}

platform::KeptTask<> DecisionHoldPolicy::takeUpNoted()
{
    if (!m_unseen)
        co_return;
    // A change of this process still on its way (a hold just seen) is in
    // the file first.
    if (m_recordChangesPending > 0) {
        auto waiting = recordWriter().submit([] {});
        co_await waiting;
        co_await platform::resumeOnMainThread();
    }
    // A small file, mostly not there: read here, so that the load that
    // follows starts at once.
    const std::vector<UnseenDecisionHolds::Hold> noted = m_unseen->read();
    for (const UnseenDecisionHolds::Hold& hold : noted) {
        const bool known = std::any_of(m_holds.begin(), m_holds.end(), [&](const Hold& held) {
            return !held.lasting && held.problem.file == hold.file;
        });
        if (known)
            continue;
        DecisionProblem problem = DecisionProblem::of(
            hold.unreadable ? DecisionProblem::Kind::unreadableNote : DecisionProblem::Kind::noted, hold.file);
        problem.from(QString(), hold.aside).saying(hold.title, hold.message);
        auto holding = holdUntilSeen(std::move(problem), QString(), true);
        co_await std::move(holding);
    }
}

QCoro::Task<> DecisionHoldPolicy::holdBeforeSettingAside(std::weak_ptr<DecisionHoldPolicy> weak, QString file,
                                                         QString cause)
{
    co_await platform::resumeOnMainThread();
    const auto self = weak.lock();
    if (!self)
        co_return;
    self->m_settingAside = file;
    // Its final text comes once the load tells what was kept of it.
    auto noting = self->holdUntilSeen(DecisionProblem::of(DecisionProblem::Kind::settingAside, file, cause),
                                      QString(), false);
    // Not noted, not moved: a run after this one must still find the file.
    if (const std::optional<QString> error = co_await std::move(noting))
        throw DecisionFailure(
            DecisionCause::of(DecisionCause::Failed::noteBeforeSettingAside, self->m_unseen->filePath(), *error));
}

} // namespace pq::decisions
