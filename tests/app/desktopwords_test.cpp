// The words the user reads suit a desktop with a mouse: no "tap", "swipe"
// or "canvas" in any text of the views, their C++ text modules or the
// window. A text is a string literal with a space in it (one word alone is
// a name the code uses, such as an object name or a layer).
#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QStringList>

namespace {

QStringList userTextsOf(const QString& line)
{
    static const QRegularExpression literal(QStringLiteral(R"re("((?:[^"\\]|\\.)*)")re"));
    QStringList texts;
    if (line.trimmed().startsWith(QLatin1String("//")))
        return texts;
    for (auto it = literal.globalMatch(line); it.hasNext();) {
        const QString text = it.next().captured(1);
        if (text.contains(u' '))
            texts.append(text);
    }
    return texts;
}

TEST(DesktopWords, NoTextSpeaksOfTouchGesturesOrInternalNames)
{
    static const QRegularExpression touchWords(
        QStringLiteral(R"(\b(tap|taps|tapped|tapping|swipe|swipes|swiped|swiping|canvas|canvases)\b)"),
        QRegularExpression::CaseInsensitiveOption);
    const QString root = QStringLiteral(PQ_SOURCE_DIR);
    QStringList found;
    int files = 0;
    for (const char* folder : {"ui", "app", "destinations", "session", "sources", "stats"}) {
        QDirIterator it(root + u'/' + QLatin1String(folder), {QStringLiteral("*.qml"), QStringLiteral("*.cpp"), QStringLiteral("*.h")},
                        QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile file(it.next());
            ASSERT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text)) << file.fileName().toStdString();
            ++files;
            int number = 0;
            while (!file.atEnd()) {
                const QString line = QString::fromUtf8(file.readLine());
                ++number;
                for (const QString& text : userTextsOf(line)) {
                    if (text.contains(touchWords))
                        found.append(QStringLiteral("%1:%2: %3").arg(file.fileName().mid(root.size() + 1)).arg(number).arg(text));
                }
            }
        }
    }
    EXPECT_GT(files, 0) << "no sources under " << root.toStdString();
    EXPECT_TRUE(found.isEmpty()) << found.join(u'\n').toStdString();
}

TEST(DesktopWords, TheCheckFindsAGestureInAText)
{
    EXPECT_EQ(userTextsOf(QStringLiteral(R"(    hint: qsTr("Tap to pause"); name: "canvas")")), QStringList{QStringLiteral("Tap to pause")});
    EXPECT_TRUE(userTextsOf(QStringLiteral(R"(    // "tap to analyze")")).isEmpty());
}

} // namespace
