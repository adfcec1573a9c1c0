#include "session/texts/decisiontexts.h"

#include <gtest/gtest.h>

namespace pq::session {
namespace {

using decisions::DecisionCause;
using decisions::DecisionProblem;
using Kind = DecisionProblem::Kind;
using Failed = DecisionCause::Failed;

// A cause the decisions hand over as a value reads as the sentence the
// window and the command line have always shown, on the board and as the
// reason commits wait.
TEST(DecisionProblemTexts, CausesAndFilesHandedAsValuesReadAsTheyAlwaysDid)
{
    const QString journal = QStringLiteral("/home/u/Cache/local.folders/review-decisions.journal-7-ab");
    const QString note = QStringLiteral("/home/u/Cache/local.folders/review-decisions.unseen.json");
    const QString local = QStringLiteral("/home/u/Cache/local.folders/review-decisions.json");
    const struct {
        const char* name;
        DecisionProblem problem;
        QString report;
        QString hold;
    } cases[] = {
        {"a journal that could not be made",
         DecisionProblem::of(Kind::journalFailed, journal,
                             DecisionCause::of(Failed::journalMade, journal, QStringLiteral("No such file or directory"))),
         QStringLiteral("While another Pelloquintar process holds your review decisions, what you decide could not be "
                        "kept in %1 (%1 could not be made: No such file or directory). It is saved once that process "
                        "is done, as long as Pelloquintar runs until then.")
             .arg(journal),
         {}},
        {"a journal that could not be locked",
         DecisionProblem::of(Kind::journalFailed, journal,
                             DecisionCause::of(Failed::journalLocked, journal, QStringLiteral("Resource busy"))),
         QStringLiteral("While another Pelloquintar process holds your review decisions, what you decide could not be "
                        "kept in %1 (%1 could not be locked: Resource busy). It is saved once that process is done, "
                        "as long as Pelloquintar runs until then.")
             .arg(journal),
         {}},
        {"a journal that could not be written",
         DecisionProblem::of(Kind::journalFailed, journal,
                             DecisionCause::of(Failed::journalWritten, journal, QStringLiteral("No space left on device"))),
         QStringLiteral("While another Pelloquintar process holds your review decisions, what you decide could not be "
                        "kept in %1 (%1 could not be written: No space left on device). It is saved once that process "
                        "is done, as long as Pelloquintar runs until then.")
             .arg(journal),
         {}},
        {"a hold that could not be noted before the file was set aside",
         DecisionProblem::of(Kind::unreadable, local,
                             DecisionCause::of(Failed::noteBeforeSettingAside, note,
                                               QStringLiteral("No space left on device"))),
         QStringLiteral("Your review decisions could not be read from %1 (what holds your commits until you have seen "
                        "this could not be noted (No space left on device)). Nothing is saved over that file, and no "
                        "photos are committed, until it can be read.")
             .arg(local),
         QStringLiteral("Your review decisions could not be read from %1 (what holds your commits until you have seen "
                        "this could not be noted (No space left on device)). No photos are committed until they can "
                        "be read.")
             .arg(local)},
        {"a synced copy while no synced folder is there",
         DecisionProblem::of(Kind::cloudUnusable, QStringLiteral("Cache/local.folders/review-decisions.json"),
                             QStringLiteral("Permission denied")),
         QStringLiteral("Your synced review decisions in the synced folder/Cache/local.folders/review-decisions.json "
                        "could not be used (Permission denied). Nothing is saved over them, and no photos are "
                        "committed, until they can be read."),
         QStringLiteral("Your synced review decisions in the synced folder/Cache/local.folders/review-decisions.json "
                        "could not be used (Permission denied). No photos are committed until they can be read.")},
        {"a synced copy in the synced folder",
         DecisionProblem::of(Kind::cloudUnusable, QStringLiteral("/cloud/Pelloquintar/Cache/x/review-decisions.json"),
                             QStringLiteral("Permission denied")),
         QStringLiteral("Your synced review decisions in /cloud/Pelloquintar/Cache/x/review-decisions.json could not "
                        "be used (Permission denied). Nothing is saved over them, and no photos are committed, until "
                        "they can be read."),
         QStringLiteral("Your synced review decisions in /cloud/Pelloquintar/Cache/x/review-decisions.json could not "
                        "be used (Permission denied). No photos are committed until they can be read.")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(decisionTexts().report(c.problem).message.toStdString(), c.report.toStdString());
        const QString hold = c.hold.isEmpty() ? c.report : c.hold;
        EXPECT_EQ(decisionTexts().hold(c.problem).message.toStdString(), hold.toStdString());
    }
}

// A failed step thrown across a layer that knows only exceptions says what
// its cause's words say, in a process that links these texts.
TEST(DecisionProblemTexts, AFailureThrownIsWordedAsItsCause)
{
    const DecisionCause cause = DecisionCause::of(Failed::journalWritten, QStringLiteral("/j"), QStringLiteral("EIO"));
    const decisions::DecisionFailure failure(cause);
    EXPECT_STREQ(failure.what(), "/j could not be written: EIO");
    EXPECT_EQ(decisions::causeOf(failure), cause);
    EXPECT_EQ(decisions::causeOf(std::runtime_error("as it came")), DecisionCause(QStringLiteral("as it came")));
}

} // namespace
} // namespace pq::session
