#include "decisions/decisionproblemreports.h"

#include <utility>

namespace pq::decisions {

namespace {

// A problem's file and cause: what is told without texts.
DecisionProblemWords plainWords(const DecisionProblem& problem)
{
    if (!problem.message.isEmpty())
        return {problem.title, problem.message};
    QString message = problem.read();
    if (!problem.cause.isEmpty())
        message += QStringLiteral(" (") + plainly(problem.cause) + u')';
    return {QString(), message};
}

} // namespace

DecisionProblemReports::DecisionProblemReports(storage::StoreProblems* board, const DecisionTexts* texts)
    : m_board(board)
    , m_texts(texts)
{
}

storage::StoreProblems& DecisionProblemReports::board() const
{
    if (m_board)
        return *m_board;
    if (!m_unwatched)
        m_unwatched = std::make_unique<storage::StoreProblems>();
    return *m_unwatched;
}

DecisionProblemWords DecisionProblemReports::words(const DecisionProblem& problem) const
{
    return m_texts ? m_texts->report(problem) : plainWords(problem);
}

DecisionProblemWords DecisionProblemReports::holdWords(const DecisionProblem& problem) const
{
    return m_texts ? m_texts->hold(problem) : plainWords(problem);
}

void DecisionProblemReports::tell(const DecisionProblem& problem, storage::StoreProblems::Kind kind, bool replacing,
                                  std::function<void()> onSeen)
{
    DecisionProblemWords words = this->words(problem);
    storage::StoreProblems::Problem told;
    told.kind = kind;
    told.file = problem.file;
    told.title = std::move(words.title);
    told.message = std::move(words.message);
    told.summary = std::move(words.summary);
    told.details = std::move(words.details);
    told.acknowledgeLabel = std::move(words.acknowledgeLabel);
    told.onSeen = std::move(onSeen);
    if (replacing)
        board().resolve(problem.file, kind);
    board().report(std::move(told));
}

void DecisionProblemReports::resolve(const QString& file, storage::StoreProblems::Kind kind) const
{
    board().resolve(file, kind);
}

void DecisionProblemReports::loadFailed(const QString& file, const DecisionCause& cause)
{
    m_loadFailure = cause;
    tell(DecisionProblem::of(DecisionProblem::Kind::unreadable, file, cause),
         storage::StoreProblems::Kind::unreadable);
}

void DecisionProblemReports::loadSucceeded(const QString& file)
{
    if (std::exchange(m_loadFailure, std::nullopt))
        resolve(file, storage::StoreProblems::Kind::unreadable);
}

void DecisionProblemReports::cloudState(const QString& file, const std::optional<QString>& cause)
{
    if (cause != m_cloudProblemTold && m_cloudProblemTold)
        resolve(file, storage::StoreProblems::Kind::unreadable);
    if (cause && cause != m_cloudProblemTold)
        tell(DecisionProblem::of(DecisionProblem::Kind::cloudUnusable, file, *cause),
             storage::StoreProblems::Kind::unreadable);
    m_cloudProblemTold = cause;
}

void DecisionProblemReports::saveFailed(const QString& file, const QString& cause)
{
    m_saveError = cause;
    tell(DecisionProblem::of(DecisionProblem::Kind::saveFailed, file, cause),
         storage::StoreProblems::Kind::saveFailed);
}

void DecisionProblemReports::saved(const QString& file)
{
    if (std::exchange(m_saveError, std::nullopt))
        resolve(file, storage::StoreProblems::Kind::saveFailed);
}

void DecisionProblemReports::cloudSaved(const QString& file, const std::optional<QString>& error)
{
    if (!error) {
        if (std::exchange(m_cloudSaveError, std::nullopt))
            resolve(file, storage::StoreProblems::Kind::saveFailed);
        return;
    }
    m_cloudSaveError = error;
    tell(DecisionProblem::of(DecisionProblem::Kind::cloudSaveFailed, file, *error),
         storage::StoreProblems::Kind::saveFailed);
}

void DecisionProblemReports::journalFailed(const QString& file, const DecisionCause& cause)
{
    m_journalError = file;
    tell(DecisionProblem::of(DecisionProblem::Kind::journalFailed, file, cause),
         storage::StoreProblems::Kind::saveFailed);
}

void DecisionProblemReports::journalWritten()
{
    if (const std::optional<QString> file = std::exchange(m_journalError, std::nullopt))
        resolve(*file, storage::StoreProblems::Kind::saveFailed);
}

void DecisionProblemReports::noteChanged(const QString& file, const std::optional<QString>& error)
{
    if (!error) {
        resolve(file, storage::StoreProblems::Kind::saveFailed);
        return;
    }
    tell(DecisionProblem::of(DecisionProblem::Kind::noteFailed, file, *error),
         storage::StoreProblems::Kind::saveFailed);
}

} // namespace pq::decisions
