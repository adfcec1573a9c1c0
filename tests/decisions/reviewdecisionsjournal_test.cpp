/*
 * Builds journal lines with the journal's own writer, harms chosen bytes of them and checks which
 * decisions the parser still gives back and what damage it reports. A line carries a length, then
 * a space and a checksum, then its JSON, and the cases spoil one of these parts at a time. The
 * later tests put journals in a temporary folder to check which files a new run takes up and what
 * a failed append leaves behind.
 */
#include "decisions/reviewdecisionsjournal.h"

#include <cerrno>
#include <cstring>
#include <optional>

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "decisions/decisionfixtures.h"
#include "decisions/decisionproblem.h"
#include "decisions/decisionfilestest.h"

namespace pq::decisions {
namespace {

using testing::assetDecision;
using testing::checkedJournalLine;
using testing::envelopeOf;

// Sequence number and time are fixed, so two lines differ just by the wire and rating passed in.
QByteArray lineFor(const std::string& wire, int rating)
{
    return ReviewDecisionsJournal::line(envelopeOf("local.folders", {assetDecision(wire, rating, 1, 1767225000)}));
}

// Each line whole or not at all: the wires its decisions name are those
// written, and a line that does not check is used for nothing.
TEST(ReviewDecisionsJournalLines, WholeLinesAreReadTornTailsPassedOverSpoiltOnesTold)
{
    const QByteArray a = lineFor("relpath:a", 0);
    const QByteArray b = lineFor("relpath:b", -1);
    QByteArray spoiltSum = b;
    // The character after the first space is the first of the checksum. An 'f' becomes 'e' and
    // anything else becomes 'f', so the byte changes whatever the sum happens to be; writing one
    // fixed character could leave it as it was.
    spoiltSum[b.indexOf(' ') + 1] = spoiltSum[b.indexOf(' ') + 1] == 'f' ? 'e' : 'f';
    QByteArray spoiltWire = b;
    // The new wire is as long as the old one, so the length still holds and the checksum alone can
    // give the change away.
    spoiltWire.replace("relpath:b", "relpath:c");
    const struct {
        const char* name;
        QByteArray bytes;
        std::vector<std::string> wires;
        // Whether damage is told. A cut last line leaves this false though its decision is lost,
        // while a finished line that fails a check sets it and the lines after it are still read.
        bool damaged;
    } cases[] = {
        {"empty", QByteArray(), {}, false},
        {"two whole lines", a + b, {"relpath:a", "relpath:b"}, false},
        {"a torn last line", a + b.chopped(1), {"relpath:a"}, false},
        {"a last line cut in its JSON", a + b.left(b.size() / 2), {"relpath:a"}, false},
        {"a checksum that does not match", spoiltSum + a, {"relpath:a"}, true},
        {"a wire changed under its checksum", a + spoiltWire, {"relpath:a"}, true},
        {"no length", "nonsense\n" + a, {"relpath:a"}, true},
        {"a length that does not match", "5" + a, {}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ReviewDecisionsJournal::Parsed parsed = ReviewDecisionsJournal::parse(c.bytes);
        std::vector<std::string> wires;
        // Gathered in file order, so the comparison also catches decisions that come out twice or
        // in another order.
        for (const auto& entry : parsed.entries)
            for (const auto& decision : entry.assets)
                wires.insert(wires.end(), decision.identity.wires.begin(), decision.identity.wires.end());
        EXPECT_EQ(wires, c.wires);
        EXPECT_EQ(parsed.damage.has_value(), c.damaged);
    }
}

// The first line that does not check is handed over as a value: what is
// wrong, on which line, and where in its JSON.
TEST(ReviewDecisionsJournalLines, TheFirstDamageIsAValueWithItsLine)
{
    using Kind = DecisionDamage::Kind;
    const QByteArray a = lineFor("relpath:a", 0);
    QByteArray spoiltSum = a;
    spoiltSum[a.indexOf(' ') + 1] = spoiltSum[a.indexOf(' ') + 1] == 'f' ? 'e' : 'f';
    // The bare JSON, without length and checksum, for cases whose fault lies inside it.
    const QByteArray entry =
        envelopeOf("local.folders", {assetDecision("relpath:a", 0, 1, 1767225000)}).encodedBytes();
    // Changes the JSON first and wraps it afterwards, so that length and checksum fit the altered
    // text and the parser gets as far as the bad value. Because replace() edits in place, it works
    // on a copy and each case starts from the sound entry.
    const auto spoilt = [&](const char* from, const char* to) {
        return checkedJournalLine(QByteArray(entry).replace(from, to));
    };
    const auto on = [](DecisionDamage damage, int line) {
        damage.line = line;
        return damage;
    };
    const struct {
        const char* name;
        QByteArray bytes;
        DecisionDamage damage;
    } cases[] = {
        {"no length", a + "nonsense\n" + spoiltSum, on(DecisionDamage::of(Kind::noLengthAndChecksum), 2)},
        {"a length that does not match", "5" + a, on(DecisionDamage::of(Kind::lengthMismatch), 1)},
        {"a checksum that does not match", a + a + spoiltSum, on(DecisionDamage::of(Kind::checksumMismatch), 3)},
        {"a rating beyond any rating", a + spoilt("\"rating\":0,", "\"rating\":2147483648,"),
         on(DecisionDamage::of(Kind::ratingOutOfRange, QStringLiteral("assets[0].rating")), 2)},
        {"a sequence number that is no number", spoilt("\"seq\":1,", "\"seq\":[1],"),
         on(DecisionDamage::of(Kind::notSequenceNumber, QStringLiteral("assets[0].seq"), QStringLiteral("[1]")), 1)},
        {"not JSON", checkedJournalLine("{"), on(DecisionDamage::of(Kind::notJson), 1)},
        {"what the shared reader refuses", spoilt("\"tombstone\":false", "\"tombstone\":0"),
         on(DecisionDamage::told(QStringLiteral("assets[0].tombstone: expected true or false, got number")), 1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ReviewDecisionsJournal::Parsed parsed = ReviewDecisionsJournal::parse(c.bytes);
        // Stops here when no damage was found, since the next line dereferences the optional.
        ASSERT_TRUE(parsed.damage);
        EXPECT_EQ(*parsed.damage, c.damage) << plainly(*parsed.damage).toStdString();
    }
}

// A journal whose process still runs (its lock held) is left to it; one
// that ended is taken up, and its entries of another source are not used.
TEST(ReviewDecisionsJournalFiles, OnlyJournalsOfEndedRunsAreTakenUp)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // Kept in an optional so that the test can end this journal's life halfway through with
    // reset().
    std::optional<ReviewDecisionsJournal> running(std::in_place, folder.path(), "local.folders");
    running->append(envelopeOf("local.folders", {assetDecision("relpath:a", 0, 1, 1767225000)}));
    ASSERT_FALSE(running->ownPath().isEmpty());
    // Has the prefix that marks a journal, but no living object holds it, so it counts as left by
    // an ended run.
    const QString ended = folder.path() + u'/' + ReviewDecisionsJournal::filePrefix + QStringLiteral("1-x");
    // The line of the other source comes first, so skipping it must not stop the reading before
    // relpath:b.
    ASSERT_TRUE(pq::test::writeBytes(
        ended, ReviewDecisionsJournal::line(envelopeOf("apple.photos", {assetDecision("cloud:A", -1, 1, 1767225000)}))
                   + lineFor("relpath:b", -1)));

    ReviewDecisionsJournal loading(folder.path(), "local.folders");
    // Both files lie in the folder by now; the result must name the ended one alone.
    ReviewDecisionsJournal::Taken taken = loading.takeUpEnded(QStringLiteral("20260101T000000Z"));
    EXPECT_EQ(taken.files, QStringList{ended});
    EXPECT_TRUE(taken.damaged.empty());
    ASSERT_TRUE(taken.entries);
    ASSERT_EQ(taken.entries->assets.size(), 1u);
    EXPECT_EQ(taken.entries->assets[0].identity.wires, std::vector<std::string>{"relpath:b"});

    // Once its process ends, the running one's journal is taken up too.
    const QString own = running->ownPath();
    // Ends the run and with it the hold on its file. The path was copied beforehand because the
    // object is gone after this.
    running.reset();
    taken = loading.takeUpEnded(QStringLiteral("20260101T000000Z"));
    EXPECT_TRUE(taken.files.contains(own));
    ASSERT_TRUE(taken.entries);
    // Taking up a journal does not delete it: relpath:b is read from the ended file a second time,
    // and relpath:a now joins it. The files go when remove() is called with the list.
    EXPECT_EQ(taken.entries->assets.size(), 2u);
    ReviewDecisionsJournal::remove(taken.files);
    EXPECT_TRUE(QDir(folder.path()).entryList(QDir::Files).isEmpty());
}

// A journal that cannot be made tells which step failed, on which file, and
// the system's reason, for the words made above the decisions.
TEST(ReviewDecisionsJournalFiles, AJournalThatCannotBeMadeGivesItsCause)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString gone = folder.filePath(QStringLiteral("gone"));
    // The folder is not made, and the constructor accepts that: the failure is expected from the
    // first append, inside the try block.
    ReviewDecisionsJournal journal(gone, "local.folders");
    try {
        journal.append(envelopeOf("local.folders", {assetDecision("relpath:a", 0, 1, 1767225000)}));
        // Without this an append that threw nothing would skip the catch block and its checks.
        FAIL() << "appended in a folder that is not there";
    } catch (const DecisionFailure& failure) {
        EXPECT_EQ(failure.cause().failed, DecisionCause::Failed::journalMade);
        // Compares just the start of the path, as the rest of the file name is the journal's own
        // choice.
        EXPECT_TRUE(failure.cause().file.startsWith(gone + u'/' + ReviewDecisionsJournal::filePrefix))
            << failure.cause().file.toStdString();
        // The reason is asked of the system rather than spelled out, because its wording differs
        // between platforms and languages.
        EXPECT_EQ(failure.cause().error, QString::fromLocal8Bit(std::strerror(ENOENT)));
    }
    // A failed append leaves neither a path nor a count, so the journal does not claim a file it
    // could not make.
    EXPECT_TRUE(journal.ownPath().isEmpty());
    EXPECT_EQ(journal.appends(), 0u);
}

} // namespace
} // namespace pq::decisions
