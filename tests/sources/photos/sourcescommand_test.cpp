// Runs `pelloquintar-cli sources` on a generated library, as a shell user would.
#include <QProcess>

#include <gtest/gtest.h>

#include "support/photostesting.h"

namespace pq::sources {
namespace {

// The result of one run of the command. The status stays -1 until a run fills it in, a value no
// expected exit code here uses.
struct Output {
    int status = -1;
    QStringList lines;
};

Output cli(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral(PQ_CLI), arguments);
    // The command gets up to a minute. A timeout is recorded as a failure but does not stop the
    // test, so the later checks still report.
    EXPECT_TRUE(process.waitForFinished(60000));
    Output out;
    out.status = process.exitCode();
    // Skipping empty parts drops the piece after the last newline, so the size of the list is the
    // number of printed lines with text.
    out.lines = QString::fromUtf8(process.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return out;
}

TEST(SourcesCommandTest, LoadPrintsBatchesThenAssets)
{
    test::GeneratedLibrary lib;
    // The photos lie 60 seconds apart and ids[0] is the newest, which is why it is expected first
    // below.
    const auto ids = lib.addDaily(3000, test::testNow, 60.0);
    const auto album = lib.album("Trip", {ids[5], ids[7]});
    const QString folder = lib.dir.filePath(QStringLiteral("Library"));

    auto out = cli({QStringLiteral("sources"), QStringLiteral("--library"), folder, QStringLiteral("load"), QStringLiteral("all")});
    ASSERT_EQ(out.status, 0);
    ASSERT_EQ(out.lines.size(), 3 + 3000);
    EXPECT_EQ(out.lines.mid(0, 3), (QStringList{QStringLiteral("batch 200 early"), QStringLiteral("batch 2500 early"),
                                               QStringLiteral("batch 3000 final")}));
    EXPECT_TRUE(out.lines[3].startsWith(QString::fromStdString(ids[0]) + QLatin1Char('\t')));
    EXPECT_TRUE(out.lines[3].endsWith(QStringLiteral("\t4000x3000")));

    out = cli({QStringLiteral("sources"), QStringLiteral("--library"), folder, QStringLiteral("load"), QStringLiteral("album"),
               QString::fromStdString(album)});
    ASSERT_EQ(out.status, 0);
    // One batch line plus the album's two photos.
    ASSERT_EQ(out.lines.size(), 3);
    EXPECT_EQ(out.lines[0], QStringLiteral("batch 2 final"));

    out = cli({QStringLiteral("sources"), QStringLiteral("--library"), folder, QStringLiteral("load"), QStringLiteral("recents")});
    ASSERT_EQ(out.status, 0);
    // With value(), output that is too short gives an empty string and a failed check instead of
    // an out-of-range access.
    EXPECT_EQ(out.lines.value(1), QStringLiteral("batch 2000 final"));

    EXPECT_EQ(cli({QStringLiteral("sources"), QStringLiteral("load"), QStringLiteral("everything")}).status, 2);
}

} // namespace
} // namespace pq::sources
