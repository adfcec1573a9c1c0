// The list's four stored options: defaults, what a stored value reads as,
// and a write through one object (or the store itself) reaching every other,
// also through settings of their own over the same store.
#include <QSignalSpy>

#include <gtest/gtest.h>

#include "platform/core/defaultsstore.h"
#include "platform/core/manualclock.h"
#include "ui/common/settings.h"
#include "ui/list/listoptions.h"

namespace pq::ui::list {
namespace {

using kit::BrowserListFilter;

// Exercises ListOptions over an in-memory store, reaching it through a Settings object as the
// views do. Values pass from the store through Settings to the options and back again on a write.
// The tests cover an empty store, stored values that need correcting, and two option objects that
// share nothing but the store. Store, clock, settings and options are declared in that order
// because each later one uses the earlier ones and must be destroyed first.
TEST(ListOptions, DefaultsWhenNothingIsStored)
{
    auto store = platform::DefaultsStore::inMemory();
    platform::ManualClock clock;
    ui::Settings settings(*store, clock);
    ListOptions options(settings);
    EXPECT_DOUBLE_EQ(options.listZoom(), 3.0 / 59.0);
    EXPECT_EQ(options.listFilter(), BrowserListFilter::unranked);
    EXPECT_EQ(options.listFilterRaw(), QStringLiteral("unranked"));
    EXPECT_FALSE(options.showCompleted());
    EXPECT_FALSE(options.sortOldestFirst());
}

TEST(ListOptions, StoredValuesAreReadAndUnusableOnesFallBack)
{
    struct Case {
        const char* name;
        // A variant lets a row store the wrong type, such as the text "wide" for the zoom. That
        // falls back to the default of 3/59, while a number out of range is clamped: 3.0 becomes
        // 1.0 and -1.0 becomes 0.0.
        QVariant zoom;
        // The match is exact, so "Everything" with a capital is unknown and reads as unranked.
        QVariant filter;
        double expectedZoom;
        BrowserListFilter expectedFilter;
    };
    const Case cases[] = {
        {"plain", 0.5, QStringLiteral("duplicatesOnly"), 0.5, BrowserListFilter::duplicatesOnly},
        {"zoom above one is clamped", 3.0, QStringLiteral("everything"), 1.0, BrowserListFilter::everything},
        {"negative zoom is clamped", -1.0, QStringLiteral("unranked"), 0.0, BrowserListFilter::unranked},
        {"not a number, letter case", QStringLiteral("wide"), QStringLiteral("Everything"), 3.0 / 59.0,
         BrowserListFilter::unranked},
    };
    for (const Case& c : cases) {
        // Each row gets a new store, so no value carries over from the row before.
        auto store = platform::DefaultsStore::inMemory();
        // The values are written under their raw keys before the options exist, so they are found
        // as left by an earlier run. Renaming a key breaks this test.
        store->setValue("listThumbnailZoom", c.zoom);
        store->setValue("dedupListFilter", c.filter);
        platform::ManualClock clock;
        ui::Settings settings(*store, clock);
        ListOptions options(settings);
        EXPECT_DOUBLE_EQ(options.listZoom(), c.expectedZoom) << c.name;
        EXPECT_EQ(options.listFilter(), c.expectedFilter) << c.name;
    }
}

TEST(ListOptions, AWriteReachesEveryObjectOverTheStoreOnceAndOnlyOnChange)
{
    auto store = platform::DefaultsStore::inMemory();
    platform::ManualClock clock;
    ui::Settings toolbarSettings(*store, clock);
    // A second Settings object over the same store makes the store the only link between the two
    // option objects.
    ui::Settings levelSettings(*store, clock);
    ListOptions toolbar(toolbarSettings);
    ListOptions level(levelSettings);
    // The spies watch the object that is not written to, so each signal counted has travelled
    // through the store.
    QSignalSpy filter(&level, &ListOptions::listFilterChanged);
    QSignalSpy completed(&level, &ListOptions::showCompletedChanged);
    QSignalSpy sort(&level, &ListOptions::sortOldestFirstChanged);
    QSignalSpy zoom(&level, &ListOptions::listZoomChanged);

    toolbar.setListFilter(BrowserListFilter::duplicatesOnly);
    toolbar.setShowCompleted(true);
    toolbar.setSortOldestFirst(true);
    toolbar.setListZoom(0.25);
    EXPECT_EQ(level.listFilter(), BrowserListFilter::duplicatesOnly);
    EXPECT_TRUE(level.showCompleted());
    EXPECT_TRUE(level.sortOldestFirst());
    EXPECT_DOUBLE_EQ(level.listZoom(), 0.25);
    EXPECT_EQ(filter.count(), 1);
    EXPECT_EQ(completed.count(), 1);
    EXPECT_EQ(sort.count(), 1);
    EXPECT_EQ(zoom.count(), 1);
    EXPECT_EQ(store->string("dedupListFilter"), std::optional<QString>(QStringLiteral("duplicatesOnly")));

    // The same values again, an unknown raw value: nothing changes.
    toolbar.setListFilterRaw(QStringLiteral("duplicatesOnly"));
    // An unknown raw value is ignored on writing and the filter stays at duplicatesOnly. On
    // reading, by contrast, an unknown stored value turns into unranked.
    toolbar.setListFilterRaw(QStringLiteral("nonsense"));
    toolbar.setShowCompleted(true);
    EXPECT_EQ(filter.count(), 1);
    EXPECT_EQ(completed.count(), 1);

    // A write through the store itself (another view's binding).
    store->setBool("browserSortOldestFirst", false);
    EXPECT_FALSE(toolbar.sortOldestFirst());
    // The first signal came from setting it to true through the toolbar, the second from this
    // write to the store.
    EXPECT_EQ(sort.count(), 2);
}

} // namespace
} // namespace pq::ui::list
