// An opened group follows its photos in the real window (offscreen): two
// frames of a burst of seven leave the folder while the group is open, and
// the level shows the five left as one stack; moved back, it shows one
// stack of seven, with no new entry into the group. Once with the root's
// own groups, once grouped by camera.
//
// Every wait is on a condition with a generous limit (a hang, not a time
// requirement).
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "ui/browser/librarybrowsermodel.h"
#include "windowfixture.h"

namespace pq::test::window {
namespace {

class OpenLevelFollows : public WindowTest, public ::testing::WithParamInterface<kit::BrowserRegroupAxis> {
protected:
    ui::browser::LibraryBrowserModel* browserModel() const
    {
        return qobject_cast<ui::browser::LibraryBrowserModel*>(root().content().model());
    }

    // The rows of the level on screen by kind, with their photo counts.
    std::vector<std::pair<QString, std::int64_t>> rowsShown() const
    {
        std::vector<std::pair<QString, std::int64_t>> shown;
        const QAbstractItemModel* rows = rowsOf(currentLevelView());
        for (int row = 0; rows && row < rows->rowCount(); ++row)
            shown.emplace_back(roleAt(*rows, row, "kind").toString(), roleAt(*rows, row, "memberCount").toLongLong());
        return shown;
    }

    // The level on screen lists the burst as one stack of `frames`, and no
    // photo of it alone.
    bool showsOneStackOf(std::int64_t frames) const
    {
        const auto shown = rowsShown();
        return shown.size() == 1 && shown.front().first == QStringLiteral("stack") && shown.front().second == frames;
    }

    std::string shownText() const
    {
        std::string text;
        for (const auto& [kind, count] : rowsShown())
            text += " [" + kind.toStdString() + " " + std::to_string(count) + "]";
        return text + "; " + levelText(currentLevelView());
    }
};

TEST_P(OpenLevelFollows, FramesThatLeaveAndComeBackRestackTheOpenGroupWithoutANewEntry)
{
    // A burst of seven of one camera, and three of another a year later.
    const fs::path folder = m_photos / "Bursts";
    const std::vector<fs::path> burst = writeBurst(folder, "IMG_01", 1, 7, 1719835200);
    const std::vector<fs::path> other = writeBurst(folder, "IMG_02", 4, 3, 1755000000);
    for (std::size_t i = 0; i < other.size(); ++i) {
        setCaptureDate(other[i], 1755000000 + long(i), "Other Camera");
        setModificationTime(other[i], 1755000000 + long(i));
    }
    ASSERT_NO_FATAL_FAILURE(openWindow());
    ASSERT_NO_FATAL_FAILURE(addFolder(folder));
    ASSERT_NO_FATAL_FAILURE(waitForScan(2));
    if (GetParam() != kit::BrowserRegroupAxis::kitDefault) {
        // As the Group By control picks it.
        QObject* structure = levelOf(settledLevelView())->property("structure").value<QObject*>();
        ASSERT_TRUE(structure);
        structure->setProperty("regroupAxis", QString::fromLatin1(kit::rawValue(GetParam()).data()));
        ASSERT_TRUE(wait([&] {
            const QStringList ids = rowIdsOfKind(currentLevelView(), QStringLiteral("group"));
            return ids.size() == 2 && std::all_of(ids.begin(), ids.end(), [](const QString& id) {
                       return id.startsWith(QStringLiteral("cam:"));
                   });
        })) << "not grouped by camera: " << shownText();
    }

    // The burst's group, opened with the mouse down to its stack.
    QQuickItem* rootView = settledLevelView();
    ASSERT_TRUE(rootView);
    QString burstGroup;
    ASSERT_TRUE(wait([&] {
        const QAbstractItemModel* rows = rowsOf(currentLevelView());
        for (int row = 0; rows && row < rows->rowCount(); ++row)
            if (roleAt(*rows, row, "kind").toString() == QStringLiteral("group")
                && roleAt(*rows, row, "memberCount").toLongLong() == 7)
                burstGroup = roleAt(*rows, row, "rowId").toString();
        return !burstGroup.isEmpty();
    })) << "no group of the burst: " << shownText();
    ASSERT_TRUE(clickUntil([&] { return rowItem(rootView, burstGroup); },
                           [&] { return currentLevelView() && currentLevelView() != rootView; }));
    QQuickItem* view = clickDownToAStack();
    ASSERT_TRUE(view) << "no level lists a stack";
    QObject* level = levelOf(view);
    ASSERT_TRUE(wait([&] { return showsOneStackOf(7); })) << shownText();

    // Two frames leave the folder.
    const fs::path elsewhere = m_photos / "Elsewhere";
    fs::create_directories(elsewhere);
    for (const fs::path& frame : {burst[2], burst[3]})
        fs::rename(frame, elsewhere / frame.filename());
    ASSERT_TRUE(wait([&] { return browserModel()->assets().size() == 8; })) << "the folder's watch told nothing";
    EXPECT_TRUE(wait([&] { return levelOf(currentLevelView()) == level && showsOneStackOf(5); }))
        << "with two frames gone the open group shows" << shownText();

    // They come back.
    for (const fs::path& frame : {burst[2], burst[3]})
        fs::rename(elsewhere / frame.filename(), frame);
    ASSERT_TRUE(wait([&] { return browserModel()->assets().size() == 10; })) << "the folder's watch told nothing";
    EXPECT_TRUE(wait([&] { return levelOf(currentLevelView()) == level && showsOneStackOf(7); }))
        << "with the frames back the open group shows" << shownText();
}

INSTANTIATE_TEST_SUITE_P(Axes, OpenLevelFollows,
                         ::testing::Values(kit::BrowserRegroupAxis::kitDefault, kit::BrowserRegroupAxis::cameraModel),
                         [](const ::testing::TestParamInfo<kit::BrowserRegroupAxis>& info) {
                             return info.param == kit::BrowserRegroupAxis::kitDefault ? std::string("rootGroups")
                                                                                      : std::string("byCamera");
                         });

} // namespace
} // namespace pq::test::window
