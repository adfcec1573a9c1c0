// The problem reports of a decisions persistence: each DecisionProblem goes
// on the stores' problem board (StoreProblems) in the words of the
// DecisionTexts it was given, and what stands is kept, so that a problem is
// told once and resolved once it is over: this machine's file that could
// not be read, the synced copy that cannot be used, failed saves (here, in
// the synced folder, of the journal, of the note of what waits for the
// user).
//
// Threads: main thread only.
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <QPointer>
#include <QString>

#include "decisions/decisionproblem.h"
#include "storage/stores/storeproblems.h"

namespace pq::decisions {

class DecisionProblemReports {
public:
    // Without a board, or once it has gone (the persistence may outlive the
    // composition whose board it is, a write of it ending late), the
    // problems are told to one nobody reads. Without
    // texts a problem's words are its file and cause (tests without a
    // session).
    DecisionProblemReports(storage::StoreProblems* board, const DecisionTexts* texts);

    DecisionProblemReports(const DecisionProblemReports&) = delete;
    DecisionProblemReports& operator=(const DecisionProblemReports&) = delete;

    storage::StoreProblems& board() const;
    // As the board tells it, and as the reason why commits wait.
    DecisionProblemWords words(const DecisionProblem& problem) const;
    DecisionProblemWords holdWords(const DecisionProblem& problem) const;

    // Tells the problem under the board's kind, unless one of its file and
    // kind stands already (`replacing`: that one gives way).
    void tell(const DecisionProblem& problem, storage::StoreProblems::Kind kind, bool replacing = false,
              std::function<void()> onSeen = {});
    void resolve(const QString& file, storage::StoreProblems::Kind kind) const;

    // This machine's file could not be read, or was read.
    void loadFailed(const QString& file, const DecisionCause& cause);
    void loadSucceeded(const QString& file);
    // Why the local file could not be read; none once it was.
    const std::optional<DecisionCause>& loadFailure() const { return m_loadFailure; }
    // The synced copy's state after a load: told, or resolved.
    void cloudState(const QString& file, const std::optional<QString>& cause);
    // This machine's save failed, or succeeded.
    void saveFailed(const QString& file, const QString& cause);
    void saved(const QString& file);
    const std::optional<QString>& saveError() const { return m_saveError; }
    // The synced copy's save ended: none, or why it failed.
    void cloudSaved(const QString& file, const std::optional<QString>& error);
    // The journal could not be written, or was.
    void journalFailed(const QString& file, const DecisionCause& cause);
    void journalWritten();
    // The note of what waits for the user was changed: none, or why not.
    void noteChanged(const QString& file, const std::optional<QString>& error);

private:
    QPointer<storage::StoreProblems> m_board;
    const DecisionTexts* m_texts;
    mutable std::unique_ptr<storage::StoreProblems> m_unwatched;
    std::optional<DecisionCause> m_loadFailure;
    std::optional<QString> m_saveError;
    std::optional<QString> m_cloudProblemTold;
    std::optional<QString> m_cloudSaveError;
    // The journal's file whose failure is told.
    std::optional<QString> m_journalError;
};

} // namespace pq::decisions
