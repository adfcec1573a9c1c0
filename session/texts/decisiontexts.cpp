/*
 * Words the problems met with review decisions, for alerts and for errors raised while a file
 * loads. report() and hold() choose the text by the problem's kind and fill in the file from
 * fileWords(), the cause from causeWords() and the kept counts from keptCount(). causeWords() in
 * turn leaves damage inside a file to damageWords(). The same causeWords() and refusedFileWords()
 * are also installed in the decisions code as its wording functions, so a cause reads alike
 * wherever it is worded. The texts keep no state of their own.
 */
#include "session/texts/decisiontexts.h"

#include <cstddef>

#include <QDir>
#include <QString>

namespace pq::session {

namespace {

using Kind = decisions::DecisionProblem::Kind;
using Words = decisions::DecisionProblemWords;

QString keptCount(std::size_t assets, std::size_t stacks)
{
    // The number before each noun picks its ending, and zero takes the plural: 1 and 3 give "1
    // photo decision and 3 stack decisions", 0 and 1 give "0 photo decisions and 1 stack
    // decision".
    return QStringLiteral("%1 photo decision%2 and %3 stack decision%4")
        .arg(assets)
        .arg(assets == 1 ? QString() : QStringLiteral("s"))
        .arg(stacks)
        .arg(stacks == 1 ? QString() : QStringLiteral("s"));
}

// The file read, a file below a synced folder that is not there named from
// where it would be.
QString fileWords(const decisions::DecisionProblem& problem)
{
    const QString& file = problem.read();
    // The empty test comes first because an empty name also counts as relative and would read as a
    // bare "the synced folder/". An absolute path is returned unchanged, while "a/b.json" becomes
    // "the synced folder/a/b.json".
    if (file.isEmpty() || !QDir::isRelativePath(file))
        return file;
    return QStringLiteral("the synced folder/") + file;
}

// The details of a damaged file's alert.
QString damagedDetails(const decisions::DecisionProblem& problem)
{
    // All three texts go into one arg() call, which fills the markers in a single pass. With
    // chained calls, a "%2" inside a file name would be taken for a marker.
    return QStringLiteral("File: %1\nProblem: %2\nDamaged file kept as: %3")
        .arg(fileWords(problem), causeWords(problem.cause), problem.aside);
}

const QString useTheDecisionsRead = QStringLiteral("Use the Decisions Read");

// A hold an earlier run noted: the window's alert says it in a few words,
// the noted text behind its details.
Words noted(QString title, QString message)
{
    // The values go by position: title, message, the alert's short text, its details and its
    // button. The message fills two of them, so it is copied, while the title is used once and can
    // be moved.
    return {std::move(title),
            message,
            QStringLiteral("Some of your review decisions could not be used when Pelloquintar last ran, and the file "
                           "was set aside as it was. No photos are committed until you go ahead with the decisions "
                           "that were read."),
            message,
            useTheDecisionsRead};
}

} // namespace

// Kinds that give five values bring an alert text, details and a button of their own; those that
// give two have only a title and a message. The switch has no default, so a compiler that checks
// enum switches can point out a kind added without its words.
Words DecisionProblemTexts::report(const decisions::DecisionProblem& problem) const
{
    // File, cause and counts are worded before the switch for every kind, though some cases, such
    // as told, use none of them.
    const QString file = fileWords(problem);
    const QString cause = causeWords(problem.cause);
    const QString kept = keptCount(problem.keptAssets, problem.keptStacks);
    switch (problem.kind) {
    case Kind::unreadable:
        return {QStringLiteral("Couldn\u2019t read your review decisions"),
                QStringLiteral("Your review decisions could not be read from %1 (%2). Nothing is saved over that "
                               "file, and no photos are committed, until it can be read.")
                    .arg(file, cause)};
    case Kind::cloudUnusable:
        return {QStringLiteral("Couldn\u2019t use your synced review decisions"),
                QStringLiteral("Your synced review decisions in %1 could not be used (%2). Nothing is saved over "
                               "them, and no photos are committed, until they can be read.")
                    .arg(file, cause)};
    case Kind::unopened:
        return {QStringLiteral("Couldn\u2019t open your review decisions"),
                QStringLiteral("Your review decisions in %1 could not be opened (%2). Your decisions are kept in "
                               "memory only while Pelloquintar runs, and no photos are committed.")
                    .arg(file, cause)};
    // No path of a kept file is given here, so the details have two lines instead of the three
    // from damagedDetails(). The button differs as well, because this text offers no decisions
    // that were read.
    case Kind::settingAside:
        return {QStringLiteral("Some review decisions were kept aside"),
                QStringLiteral("Your review decisions in %1 could not be used (%2) and were moved aside. Check your "
                               "decisions before you commit photos.")
                    .arg(file, cause),
                QStringLiteral("Your review decisions file could not be used as it was and was set aside. No photos "
                               "are committed until you go ahead without it."),
                QStringLiteral("File: %1\nProblem: %2").arg(file, cause),
                QStringLiteral("Go Ahead Without It")};
    // The counts are marker %3 in the message but %1 in the alert text, so each text needs its own
    // arguments. With 12 photo decisions and 1 stack decision kept, the alert says "12 photo
    // decisions and 1 stack decision could be read and are in use".
    case Kind::damaged:
        return {QStringLiteral("Your review decisions were damaged"),
                QStringLiteral("Your review decisions in %1 were damaged (%2). The %3 that could be read were kept; "
                               "the damaged file is kept as %4. Check them before you commit photos.")
                    .arg(file, cause, kept, problem.aside),
                QStringLiteral("Your review decisions file was damaged. %1 could be read and are in use; the damaged "
                               "file was set aside as it was. No photos are committed until you go ahead with the "
                               "decisions that were read.")
                    .arg(kept),
                damagedDetails(problem), useTheDecisionsRead};
    case Kind::setAside:
        return {QStringLiteral("Some review decisions were kept aside"),
                QStringLiteral("Your review decisions in %1 could not be used (%2); the file is kept as %3 and its "
                               "decisions are not used here. Check your decisions before you commit photos.")
                    .arg(file, cause, problem.aside)};
    // Unlike damaged, this gives a title and message only, and says that what could be read is
    // kept on this computer.
    case Kind::cloudDamaged:
        return {QStringLiteral("Your synced review decisions were damaged"),
                QStringLiteral("Your synced review decisions in %1 were damaged (%2). The %3 that could be read were "
                               "kept on this computer; the damaged file is kept as %4. Check your decisions before "
                               "you commit photos.")
                    .arg(file, cause, kept, problem.aside)};
    case Kind::cloudSetAside:
        return {QStringLiteral("Some synced review decisions were kept aside"),
                QStringLiteral("Your synced review decisions in %1 could not be used (%2); the file is kept as %3 and "
                               "its decisions are not used here. Check your decisions before you commit photos.")
                    .arg(file, cause, problem.aside)};
    // Shares its details and button with damaged; only the title and the two longer texts tell
    // that the file was the one kept while another process held the decisions.
    case Kind::journalDamaged:
        return {QStringLiteral("Some review decisions kept meanwhile were damaged"),
                QStringLiteral("The review decisions kept in %1 while another process held your decisions were "
                               "damaged (%2). The %3 that could be read were used; the damaged file is kept as %4. "
                               "Check them before you commit photos.")
                    .arg(file, cause, kept, problem.aside),
                QStringLiteral("Review decisions kept while another process held them were damaged. %1 could be "
                               "read and are in use; the damaged file was set aside as it was. No photos are "
                               "committed until you go ahead with the decisions that were read.")
                    .arg(kept),
                damagedDetails(problem), useTheDecisionsRead};
    // The note itself could not be read, so there is no earlier text to show. This general one
    // takes its place and goes through noted(), which gives it the same alert and button as a note
    // that was read.
    case Kind::unreadableNote:
        return noted(QStringLiteral("Some review decisions may need a look"),
                     QStringLiteral("Pelloquintar could not read %1, where it notes problems with your review "
                                    "decisions that you have not seen yet. Check your decisions before you commit "
                                    "photos.")
                         .arg(file));
    // Title and message come from the problem as they are; noted() adds the alert text and the
    // button.
    case Kind::noted:
        return noted(problem.title, problem.message);
    // The same two fields as for noted, but without the alert text, details and button.
    case Kind::told:
        return {problem.title, problem.message};
    case Kind::noteFailed:
        return {QStringLiteral("Couldn\u2019t note a problem with your review decisions"),
                QStringLiteral("Pelloquintar could not note in %1 which problems with your review decisions you have "
                               "not seen yet (%2). Check your decisions before you commit photos.")
                    .arg(file, cause)};
    case Kind::journalFailed:
        return {QStringLiteral("Couldn\u2019t keep your review decisions safe"),
                QStringLiteral("While another Pelloquintar process holds your review decisions, what you decide could "
                               "not be kept in %1 (%2). It is saved once that process is done, as long as "
                               "Pelloquintar runs until then.")
                    .arg(file, cause)};
    case Kind::saveFailed:
        return {QStringLiteral("Couldn\u2019t save your review decisions"),
                QStringLiteral("Your review decisions could not be saved to %1 (%2). They are kept while Pelloquintar "
                               "runs and saved again with your next change.")
                    .arg(file, cause)};
    case Kind::cloudSaveFailed:
        return {QStringLiteral("Couldn\u2019t save your synced review decisions"),
                QStringLiteral("Your review decisions could not be saved to %1 (%2). They are saved on this computer "
                               "and saved there again with your next change.")
                    .arg(file, cause)};
    // The cause stands in the sentence as the one being waited for: "another process" gives "saved
    // once another process is done with them". The title is left empty.
    case Kind::exitWaits:
        return {QString(),
                QStringLiteral("Your review decisions are saved once %1 is done with them; quitting waits until then.")
                    .arg(cause)};
    }
    // Reached only when the kind holds a value that no case names; the problem's own title and
    // message are then shown.
    return {problem.title, problem.message};
}

// Gives a title and message only. The two kinds worded here leave out the sentence part about
// nothing being saved over the file and keep the one about photos not being committed.
Words DecisionProblemTexts::hold(const decisions::DecisionProblem& problem) const
{
    const QString file = fileWords(problem);
    const QString cause = causeWords(problem.cause);
    switch (problem.kind) {
    case Kind::unreadable:
        return {QStringLiteral("Couldn\u2019t read your review decisions"),
                QStringLiteral("Your review decisions could not be read from %1 (%2). No photos are committed until "
                               "they can be read.")
                    .arg(file, cause)};
    case Kind::cloudUnusable:
        return {QStringLiteral("Couldn\u2019t use your synced review decisions"),
                QStringLiteral("Your synced review decisions in %1 could not be used (%2). No photos are committed "
                               "until they can be read.")
                    .arg(file, cause)};
    // Other kinds take their words from report() and drop its alert text, details and button. A
    // new kind lands here without a compiler warning, so its report() message has to make sense
    // for a hold too.
    default: {
        const Words told = report(problem);
        return {told.title, told.message};
    }
    }
}

QString damageWords(const decisions::DecisionDamage& damage)
{
    using Damage = decisions::DecisionDamage::Kind;
    // Each case sets only the description; the line number is put in front once, after the switch.
    QString words;
    switch (damage.kind) {
    // Here `read` holds finished words, whereas for notSequenceNumber it is the value that was
    // found.
    case Damage::told:
        words = damage.read;
        break;
    case Damage::notJson:
        words = QStringLiteral("not valid JSON");
        break;
    case Damage::missing:
        words = damage.field + QStringLiteral(": missing");
        break;
    case Damage::ratingOutOfRange:
        words = damage.field + QStringLiteral(": out of range");
        break;
    case Damage::negativeSequenceNumber:
        words = damage.field + QStringLiteral(": negative sequence number");
        break;
    // With field "seq" and the value "x" read, this gives "seq: expected an unsigned integer, got
    // x".
    case Damage::notSequenceNumber:
        words = damage.field + QStringLiteral(": expected an unsigned integer, got ") + damage.read;
        break;
    case Damage::noLengthAndChecksum:
        words = QStringLiteral("no length and checksum");
        break;
    case Damage::lengthMismatch:
        words = QStringLiteral("its length does not match");
        break;
    case Damage::checksumMismatch:
        words = QStringLiteral("its checksum does not match");
        break;
    }
    if (damage.line > 0)
        return QStringLiteral("line %1: %2").arg(damage.line).arg(words);
    return words;
}

QString causeWords(const decisions::DecisionCause& cause)
{
    // Damage comes before the rest: when it is set, the failed step, the file and the error text
    // are not looked at.
    if (cause.damage)
        return damageWords(*cause.damage);
    using Failed = decisions::DecisionCause::Failed;
    switch (cause.failed) {
    // No step is named, so the error text is the whole cause.
    case Failed::nothing:
        return cause.error;
    // Only the error is filled in here; the three journal cases name the file as well, as in
    // "a.journal could not be locked: in use".
    case Failed::noteBeforeSettingAside:
        return QStringLiteral("what holds your commits until you have seen this could not be noted (%1)")
            .arg(cause.error);
    case Failed::journalMade:
        return QStringLiteral("%1 could not be made: %2").arg(cause.file, cause.error);
    case Failed::journalLocked:
        return QStringLiteral("%1 could not be locked: %2").arg(cause.file, cause.error);
    case Failed::journalWritten:
        return QStringLiteral("%1 could not be written: %2").arg(cause.file, cause.error);
    }
    // A step that no case names still gives its error text rather than nothing.
    return cause.error;
}

// Words a refusal from its details alone, so it can be installed as a plain function pointer.
QString refusedFileWords(const decisions::ReviewDecisionsStoreError::Details& details)
{
    switch (details.errorCase) {
    case decisions::ReviewDecisionsStoreError::Case::sourceMismatch:
        return QStringLiteral("Review decisions source mismatch (expected %1, found %2).")
            .arg(details.expected, details.found);
    // Chained calls fill the lowest marker first, so the version found has to come before the one
    // needed: 3 and 2 give "schema 3 is not supported (need 2)".
    case decisions::ReviewDecisionsStoreError::Case::incompatibleSchema:
        return QStringLiteral("Review decisions schema %1 is not supported (need %2).")
            .arg(details.foundSchemaVersion)
            .arg(details.neededSchemaVersion);
    }
    // An error case that is not named above gives an empty text.
    return {};
}

namespace {

// Installed when the process starts: a refusal, a failed step or a damaged
// file is worded where it is made, deep in a load, and told from there.
[[maybe_unused]] const bool refusalsWorded = [] {
    // Both setters run once, as part of initialising the constant; the `true` returned only gives
    // it a value. Without them the decisions code would not have these words for its errors.
    decisions::ReviewDecisionsStoreError::setWording(&refusedFileWords);
    decisions::DecisionFailure::setWording(&causeWords);
    return true;
}();

} // namespace

const decisions::DecisionTexts& decisionTexts()
{
    // Made on the first call, which C++ guards against concurrent callers, and kept until the
    // program ends, so the reference can be held on to.
    static const DecisionProblemTexts texts;
    return texts;
}

} // namespace pq::session
