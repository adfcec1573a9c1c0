// pelloquintar-shot as its users run it: every listed screen renders, light
// and dark, into a picture of the screen's size that shows something.
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// What one run of the program left behind. A status of -1 stands for a run without a usable exit
// code: it did not start, did not end in time, or crashed. The tests compare against 0 and 2, so
// such a run cannot pass for either.
struct ShotRun {
    int status = -1;
    QString out;
    QString err;
};

// Runs the program and blocks until it ends, for up to two minutes.
ShotRun shot(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral(PQ_SHOT), arguments);
    ShotRun run;
    // False both on a timeout and when the program could not be started; the untouched result then
    // reports -1 with empty output.
    if (!process.waitForFinished(120000))
        return run;
    // QProcess gives a meaningful exit code only after a normal exit, so a crash is mapped to -1.
    run.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

struct Screen {
    QString name;
    QSize size;
};

// Turns the output of --list into names and sizes. A line such as "a.b 800x600" becomes the name
// a.b and QSize(800, 600). A line of another shape fails the test but is skipped, so the remaining
// screens are still returned.
std::vector<Screen> listed()
{
    const ShotRun run = shot({QStringLiteral("--list")});
    EXPECT_EQ(run.status, 0) << run.err.toStdString();
    static const QRegularExpression line(QStringLiteral("^(\\S+) (\\d+)x(\\d+)$"));
    std::vector<Screen> screens;
    for (const QString& text : run.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const auto match = line.match(text);
        EXPECT_TRUE(match.hasMatch()) << text.toStdString();
        if (match.hasMatch())
            screens.push_back({match.captured(1), QSize(match.captured(2).toInt(), match.captured(3).toInt())});
    }
    return screens;
}

// How many pixels differ from the top-left one.
int pixelsUnlikeTheCorner(const QImage& image)
{
    // Needs an image with at least one pixel; the caller checks for a null image first.
    const QRgb corner = image.pixel(0, 0);
    int unlike = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            unlike += image.pixel(x, y) != corner;
    }
    return unlike;
}

// The compare screen is a dark stage in either appearance.
bool alwaysDark(const QString& name)
{
    static const QStringList names{QStringLiteral("review.slide"), QStringLiteral("review.controls"),
                                   QStringLiteral("review.controls-whatsthis"), QStringLiteral("review.more-actions")};
    return names.contains(name);
}

} // namespace

TEST(Shot, ListsTheSharedScreensAndTheWindow)
{
    QStringList names;
    for (const Screen& screen : listed())
        names.append(screen.name);
    for (const char* name : {"common.states", "common.coach", "common.undo", "app.window"})
        EXPECT_TRUE(names.contains(QString::fromLatin1(name))) << name;
}

TEST(Shot, EveryScreenRendersLightAndDark)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const auto screens = listed();
    ASSERT_FALSE(screens.empty());
    for (const Screen& screen : screens) {
        // Holds the light picture by the time the dark one is compared, which relies on the loop
        // below taking false before true.
        QImage previous;
        for (bool dark : {false, true}) {
            SCOPED_TRACE(screen.name.toStdString() + (dark ? " dark" : " light"));
            const QString file = dir.filePath(screen.name + (dark ? QStringLiteral("-dark.png") : QStringLiteral(".png")));
            QStringList arguments{QStringLiteral("--screen"), screen.name, QStringLiteral("--out"), file};
            if (dark)
                arguments.append(QStringLiteral("--dark"));
            const ShotRun run = shot(arguments);
            EXPECT_EQ(run.status, 0) << run.err.toStdString();
            const QImage image(file);
            // Stops the whole test, because the checks after it read pixels.
            ASSERT_FALSE(image.isNull());
            EXPECT_EQ(image.size(), screen.size);
            // More than one pixel in 500 must differ from the corner: for 800x600 that is more
            // than 960 of 480000.
            EXPECT_GT(pixelsUnlikeTheCorner(image), image.width() * image.height() / 500) << "not one flat colour";
            if (dark && !alwaysDark(screen.name)) {
                EXPECT_NE(image, previous) << "dark differs from light";
            }
            previous = image;
        }
    }
}

TEST(Shot, RefusesAnUnknownScreenAndMissingArguments)
{
    QTemporaryDir dir;
    const ShotRun unknown = shot({QStringLiteral("--screen"), QStringLiteral("no.such"), QStringLiteral("--out"), dir.filePath(QStringLiteral("x.png"))});
    EXPECT_EQ(unknown.status, 2);
    EXPECT_TRUE(unknown.err.contains(QLatin1String("no.such")));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("x.png"))));
    // Without --out the known screen is refused with the same status 2 as an unknown one.
    EXPECT_EQ(shot({QStringLiteral("--screen"), QStringLiteral("common.states")}).status, 2);
}
