/*
 * Pins the exact wording made from decision problems, causes and damage, so that a change of text
 * or of the value behind it shows up as a failed comparison. The first test builds a problem
 * around a cause or a plain reason and reads it back through the report and hold sentences. The
 * second sends a cause through an exception and recovers it from there. The last takes damage
 * values down three paths: straight to words, through an exception, and into a full problem report
 * with its details. Expected texts are written out here, with the file paths or the damage words
 * filled in where a sentence repeats them.
 */
#include "session/texts/decisiontexts.h"

#include <gtest/gtest.h>

#include "decisions/decisiondamageerror.h"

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
    // In the journal cases this path goes in twice, as the file of the problem and as the file of
    // its cause. The expected sentences therefore hold %1 twice, and one arg(journal) fills both,
    // since QString::arg replaces each occurrence of the lowest-numbered marker.
    const QString journal = QStringLiteral("/home/u/Cache/local.folders/review-decisions.journal-7-ab");
    // Handed over as the file of the cause in the case about the note, yet absent from the
    // expected sentence: there the words speak of what could not be noted and name the decisions
    // file alone.
    const QString note = QStringLiteral("/home/u/Cache/local.folders/review-decisions.unseen.json");
    const QString local = QStringLiteral("/home/u/Cache/local.folders/review-decisions.json");
    // Each row pairs a problem with its two sentences. The two synced rows differ in the path: a
    // relative one is shown behind "the synced folder/", while the absolute /cloud/... path is
    // shown as it is. Their reason is a plain string rather than a cause with a step, and it
    // appears unchanged in the brackets.
    const struct {
        const char* name;
        DecisionProblem problem;
        QString report;
        // Left empty where the hold sentence is the same as the report, as in the three journal
        // rows. The other rows spell it out because the hold drops the part about nothing being
        // saved over the file.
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
        // Compared as std::string so that a mismatch is printed as readable text.
        EXPECT_EQ(decisionTexts().report(c.problem).message.toStdString(), c.report.toStdString());
        // An empty hold stands for "same as the report", not for an expected empty message, so a
        // row that forgets a differing hold sentence fails here instead of passing unnoticed.
        const QString hold = c.hold.isEmpty() ? c.report : c.hold;
        EXPECT_EQ(decisionTexts().hold(c.problem).message.toStdString(), hold.toStdString());
    }
}

// A failed step thrown across a layer that knows only exceptions says what
// its cause's words say, in a process that links these texts.
TEST(DecisionProblemTexts, AFailureThrownIsWordedAsItsCause)
{
    // Three parts make up the words: the file /j, the step that failed, and the system's reason
    // EIO, which together give "/j could not be written: EIO".
    const DecisionCause cause = DecisionCause::of(Failed::journalWritten, QStringLiteral("/j"), QStringLiteral("EIO"));
    const decisions::DecisionFailure failure(cause);
    EXPECT_STREQ(failure.what(), "/j could not be written: EIO");
    // The cause must come back equal as a value, not merely with the same words, so a layer above
    // can still tell which step failed and on which file.
    EXPECT_EQ(decisions::causeOf(failure), cause);
    // An exception that carries no cause falls back to its what() text, which becomes a cause made
    // of that plain string.
    EXPECT_EQ(decisions::causeOf(std::runtime_error("as it came")), DecisionCause(QStringLiteral("as it came")));
}

// Every reason a decisions file or a journal's line gives for not reading,
// handed over as a value, reads as the words that follow the file's name.
TEST(DecisionProblemTexts, DamageHandedAsAValueReadsAsItAlwaysDid)
{
    using Damage = decisions::DecisionDamage;
    using DamageKind = Damage::Kind;
    const auto online = [](Damage damage, int line) {
        damage.line = line;
        return damage;
    };
    const struct {
        const char* name;
        Damage damage;
        const char* words;
    } cases[] = {
        {"the shared reader's reason", Damage::told(QStringLiteral("assets[0].updatedAt: missing")),
         "assets[0].updatedAt: missing"},
        {"not JSON", Damage::of(DamageKind::notJson), "not valid JSON"},
        {"a value not there", Damage::of(DamageKind::missing, QStringLiteral("seqCounter")), "seqCounter: missing"},
        {"a rating beyond any rating", Damage::of(DamageKind::ratingOutOfRange, QStringLiteral("assets[3].rating")),
         "assets[3].rating: out of range"},
        {"a negative sequence number", Damage::of(DamageKind::negativeSequenceNumber, QStringLiteral("assets[0].seq")),
         "assets[0].seq: negative sequence number"},
        {"a sequence number that is no number",
         Damage::of(DamageKind::notSequenceNumber, QStringLiteral("seqCounter"), QStringLiteral("\"7\"")),
         "seqCounter: expected an unsigned integer, got \"7\""},
        {"a journal line without length and checksum", online(Damage::of(DamageKind::noLengthAndChecksum), 1),
         "line 1: no length and checksum"},
        {"a journal line of another length", online(Damage::of(DamageKind::lengthMismatch), 2),
         "line 2: its length does not match"},
        {"a journal line of another checksum", online(Damage::of(DamageKind::checksumMismatch), 12),
         "line 12: its checksum does not match"},
        {"a journal line that is not JSON", online(Damage::of(DamageKind::notJson), 3), "line 3: not valid JSON"},
        {"a journal line with a bad value",
         online(Damage::of(DamageKind::ratingOutOfRange, QStringLiteral("assets[0].rating")), 4),
         "line 4: assets[0].rating: out of range"},
        {"a journal line the shared reader refuses", online(Damage::told(QStringLiteral("deviceId: missing")), 5),
         "line 5: deviceId: missing"},
    };
    const QString journal = QStringLiteral("/home/u/Cache/local.folders/review-decisions.journal-7-ab");
    // The name the damaged journal is kept under: the journal's own path with a suffix, so the two
    // paths in a report differ and swapping them would be noticed.
    const QString aside = journal + QStringLiteral(".corrupt-20260101T000000Z");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString words = QString::fromUtf8(c.words);
        EXPECT_EQ(damageWords(c.damage).toStdString(), c.words);
        // Thrown through a reader that knows only exceptions, it says the
        // same and gives the damage back.
        const decisions::DecisionDamageError thrown(c.damage);
        // Compares characters; what() returns a C string, and comparing pointers would say nothing
        // about the words.
        EXPECT_STREQ(thrown.what(), c.words);
        // The whole damage value, line number included, has to survive the throw, since the
        // problem below is made from damage and not from its words.
        EXPECT_EQ(decisions::causeOf(thrown), DecisionCause(c.damage));
        // On the board, after the file's name.
        const DecisionProblem problem =
            DecisionProblem::of(Kind::journalDamaged, aside, c.damage).from(journal, aside).keeping(1, 0);
        // The first %1 is the original journal, although the problem is made with the path it was
        // moved to; from() supplies both. keeping(1, 0) gives "1 photo decision and 0 stack
        // decisions", so the row also covers the singular for one and the plural for zero. The
        // three-argument arg() fills its markers in a single pass, so a percent sign in an
        // inserted text would not be taken for another marker.
        EXPECT_EQ(decisionTexts().report(problem).message.toStdString(),
                  QStringLiteral("The review decisions kept in %1 while another process held your decisions were "
                                 "damaged (%2). The 1 photo decision and 0 stack decisions that could be read were "
                                 "used; the damaged file is kept as %3. Check them before you commit photos.")
                      .arg(journal, words, aside)
                      .toStdString());
        // The details carry the same three facts as the message, one on a line, with the bare
        // damage words and without the counts.
        EXPECT_EQ(decisionTexts().report(problem).details.toStdString(),
                  QStringLiteral("File: %1\nProblem: %2\nDamaged file kept as: %3")
                      .arg(journal, words, aside)
                      .toStdString());
    }
}

} // namespace
} // namespace pq::session
