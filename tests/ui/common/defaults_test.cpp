/*
 * Checks that a DefaultsStore, the Defaults layer over it and the single-key DefaultsValue agree,
 * whichever end a write comes from. The C++ tests build an in-memory store first, then a Defaults
 * that refers to it, then a DefaultsValue bound to one key. The QML tests reach a store through
 * the fixture's services and watch a binding follow it. The last test does the same for
 * notifications, which must cross from QML to C++ observers and back.
 */
#include "ui/common/defaults.h"

#include <QSignalSpy>

#include "platform/core/defaultsstore.h"
#include "platform/core/notificationcenter.h"
#include "quicktestwindow.h"
#include "ui/common/defaultsvalue.h"
#include "ui/common/notifications.h"

using pq::ui::Defaults;
using pq::ui::DefaultsValue;

TEST(DefaultsValue, FollowsWritesToTheStore)
{
    auto store = pq::platform::DefaultsStore::inMemory();
    Defaults defaults(*store, nullptr);
    DefaultsValue value(defaults, QStringLiteral("dedupHelpCoachStackDismissed"));
    QSignalSpy changed(&value, &DefaultsValue::valueChanged);
    EXPECT_FALSE(value.exists());
    EXPECT_FALSE(value.boolValue());

    store->setBool(QStringLiteral("dedupHelpCoachStackDismissed"), true);
    // The signal arrives during setBool itself: nothing here runs an event loop before the count
    // is read.
    EXPECT_EQ(changed.size(), 1);
    EXPECT_TRUE(value.exists());
    EXPECT_TRUE(value.boolValue());

    store->setBool(QStringLiteral("dedupHelpCoachRankDismissed"), true);
    EXPECT_EQ(changed.size(), 1) << "another key does not concern it";

    // Removal counts as a change too. Afterwards the value is an invalid QVariant, which tells an
    // absent key from one stored as false.
    store->remove(QStringLiteral("dedupHelpCoachStackDismissed"));
    EXPECT_EQ(changed.size(), 2);
    EXPECT_FALSE(value.exists());
    EXPECT_FALSE(value.value().isValid());
}

TEST(DefaultsValue, WritesGoToTheStore)
{
    auto store = pq::platform::DefaultsStore::inMemory();
    Defaults defaults(*store, nullptr);
    DefaultsValue value(defaults, QStringLiteral("libraryFavoriteWriteToLibrary"));
    value.setBoolValue(true);
    EXPECT_EQ(store->optionalBoolean(QStringLiteral("libraryFavoriteWriteToLibrary")), true);
    value.setStringValue(QStringLiteral("kitDefault"));
    EXPECT_EQ(store->string(QStringLiteral("libraryFavoriteWriteToLibrary")), QStringLiteral("kitDefault"));
    // An invalid QVariant removes the key instead of storing an empty value, so absence can be
    // written through the same setter.
    value.setValue(QVariant());
    EXPECT_FALSE(store->contains(QStringLiteral("libraryFavoriteWriteToLibrary")));
}

TEST(Defaults, ReadsTextAsTheStoreDoes)
{
    // A settings file gives back text: "false" must not read as true.
    auto store = pq::platform::DefaultsStore::inMemory();
    Defaults defaults(*store, nullptr);
    store->setString(QStringLiteral("flag"), QStringLiteral("false"));
    store->setString(QStringLiteral("number"), QStringLiteral("0.75"));
    // The fallback is the opposite of the stored text, so a read that gave up on "false" and
    // returned the fallback would fail here.
    EXPECT_FALSE(defaults.boolValue(QStringLiteral("flag"), true));
    EXPECT_TRUE(defaults.boolValue(QStringLiteral("absent"), true));
    EXPECT_DOUBLE_EQ(defaults.numberValue(QStringLiteral("number")), 0.75);
    DefaultsValue value(defaults, QStringLiteral("flag"));
    EXPECT_FALSE(value.boolValue());
}

class DefaultsInQml : public pq::test::QmlFixture {};

TEST_F(DefaultsInQml, AStoreWriteUpdatesABinding)
{
    QObject* object = make(R"(
import QtQml
import Pelloquintar.Common
QtObject {
    property DefaultsValue dismissed: DefaultsValue { key: "dedupHelpCoachStackDismissed" }
    property bool showsCoach: !dismissed.boolValue
    function dismiss() { dismissed.boolValue = true }
}
)");
    ASSERT_TRUE(object);
    auto& store = services().defaults().store();
    // The key is still absent, so boolValue is false and the coach shows.
    EXPECT_TRUE(object->property("showsCoach").toBool());
    store.setBool(QStringLiteral("dedupHelpCoachStackDismissed"), true);
    EXPECT_FALSE(object->property("showsCoach").toBool());
    store.remove(QStringLiteral("dedupHelpCoachStackDismissed"));
    EXPECT_TRUE(object->property("showsCoach").toBool());
    // The write now starts in QML: assigning boolValue reaches the store, and the binding on
    // showsCoach is evaluated again.
    QMetaObject::invokeMethod(object, "dismiss");
    EXPECT_EQ(store.optionalBoolean(QStringLiteral("dedupHelpCoachStackDismissed")), true);
    EXPECT_FALSE(object->property("showsCoach").toBool());
}

TEST_F(DefaultsInQml, NotificationsGoBothWays)
{
    QObject* object = make(R"(
import QtQml
import Pelloquintar.Common
QtObject {
    property string heard
    property Connections listener: Connections {
        target: Notifications
        function onPosted(name, payload) { heard = name }
    }
    function post() { Notifications.post("FirstRunHelpOpenExplainer") }
}
)");
    ASSERT_TRUE(object);
    QStringList seen;
    // object is the context of the observer, which is registered for one name. The QML Connections
    // above instead listens to the general posted signal and receives the name as an argument.
    services().notifications().centre().observe(QStringLiteral("FirstRunHelpOpenExplainer"), object,
                                                [&seen](const QVariantMap&) { seen.append(QStringLiteral("open")); });
    QMetaObject::invokeMethod(object, "post");
    EXPECT_EQ(seen, QStringList{QStringLiteral("open")}) << "observers run before the post returns";
    // A different name from the first post, so a value left in heard by that one cannot satisfy
    // the check.
    services().notifications().centre().post(QStringLiteral("FirstRunHelpDidChange"));
    EXPECT_EQ(object->property("heard").toString(), QStringLiteral("FirstRunHelpDidChange"));
}
