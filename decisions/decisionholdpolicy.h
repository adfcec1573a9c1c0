// The hold policy of a decisions persistence: what holds every action that
// depends on knowing all the decisions (committing rejects, rejecting what
// was not recommended), and until what is seen.
//
// Two sorts of hold:
// - lasting: what still stands (this machine's file or the synced copy
//   that cannot be read, a store that could not be made, decisions left
//   unmerged where the next start finds them) holds until it is mended;
// - until seen: a file set aside, salvaged or kept aside, decisions an
//   earlier version left unmerged, holds until the user has seen it
//   (goAhead(), or its problem acknowledged on the board). Each is noted in
//   UnseenDecisionHolds before the change it tells of is made, and a load
//   takes up what earlier runs or another process noted there.
//
// A hold is a DecisionProblem; its words come from the reports' texts.
//
// Threads: main thread only. Owned by a shared_ptr: the board's
// acknowledgements and the note's writes hold it weakly.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include "decisions/decisionproblem.h"
#include "decisions/decisionproblemreports.h"
#include "decisions/unseendecisionholds.h"
#include "platform/core/kepttask.h"

namespace pq::decisions {

class DecisionHoldPolicy : public std::enable_shared_from_this<DecisionHoldPolicy> {
public:
    // What still stands of the files, first among the holds.
    using Standing = std::function<std::vector<DecisionProblem>()>;

    // `unseen`: where holds that wait for the user are noted; none without
    // files.
    DecisionHoldPolicy(std::shared_ptr<DecisionProblemReports> reports, std::shared_ptr<UnseenDecisionHolds> unseen,
                       Standing standing);

    DecisionHoldPolicy(const DecisionHoldPolicy&) = delete;
    DecisionHoldPolicy& operator=(const DecisionHoldPolicy&) = delete;

    const std::shared_ptr<UnseenDecisionHolds>& unseen() const { return m_unseen; }

    // Every hold that stands, in the order they are told.
    std::vector<DecisionProblem> holds() const;
    // The first hold's message and title, and every message.
    std::optional<QString> message() const;
    std::optional<QString> title() const;
    QStringList messages() const;
    // Only what the user has to see holds (nothing that still stands).
    bool isWaitingForGoAhead() const;
    // The user has seen every hold that waits for that.
    void goAhead();

    // Holds for `problem`, for as long as this run lasts (`lasting`) or
    // until seen (noted for later runs until then).
    void holdFor(const DecisionProblem& problem, bool lasting);
    // A hold until seen, told on the board; noted in the record (replacing
    // the note of `replacing`) unless `noted` already. Gives the note's
    // write, to await where it must be in place: why it failed, or none.
    platform::KeptTask<std::optional<QString>> holdUntilSeen(DecisionProblem problem, QString replacing, bool noted);
    // The user has seen the hold of `file`: it goes, and its note.
    void forgetSeen(const QString& file);
    // What earlier runs or another process noted joins the holds.
    platform::KeptTask<> takeUpNoted();

    // Before a file is moved aside: its hold is noted first, and the move
    // does not happen (this throws a DecisionFailure) when the note could
    // not be written.
    static QCoro::Task<> holdBeforeSettingAside(std::weak_ptr<DecisionHoldPolicy> weak, QString file,
                                                QString cause);
    // The file whose move aside is under way, once: its hold is withdrawn
    // when the move did not happen after all.
    std::optional<QString> takeSettingAside() { return std::exchange(m_settingAside, std::nullopt); }
    void withdraw(const QString& file);

private:
    struct Hold {
        DecisionProblem problem;
        bool lasting = false;
    };
    // Runs a change of the record on its writer; a failure is told, and
    // given.
    QCoro::Task<std::optional<QString>> changeRecord(std::function<void(UnseenDecisionHolds&)> change);

    std::shared_ptr<DecisionProblemReports> m_reports;
    std::shared_ptr<UnseenDecisionHolds> m_unseen;
    Standing m_standing;
    std::vector<Hold> m_holds;
    // Changes of the record handed to its writer and not yet done.
    int m_recordChangesPending = 0;
    std::optional<QString> m_settingAside;
};

} // namespace pq::decisions
