/*
 * Runs one set of tests over a key-value settings store twice, once with values held in memory and
 * once with an INI file. A fixture opens a fresh store in a temporary folder of its own for each
 * parameterized test, and most tests write through the typed setters, then check the getters or
 * the change notifications. Notifications are gathered by lambdas into local vectors or counters.
 * The last two tests use file stores only and look at the file's raw text and its place in the
 * configuration folder.
 */
#include "platform/core/defaultsstore.h"

#include <atomic>
#include <thread>
#include <vector>

#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include "platform/core/apppaths.h"
#include "platform/core/memorydefaultsbackend.h"
#include "platform/core/settingsdefaultsbackend.h"
#include "support/qtwait.h"

namespace pq::platform {
namespace {

enum class Backend { memory, iniFile };

class DefaultsStoreTest : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override
    {
        // A fatal failure here makes GoogleTest skip the test body, so no test runs with a null
        // m_store.
        ASSERT_TRUE(m_dir.isValid());
        m_store = open();
    }

    std::unique_ptr<DefaultsStore> open()
    {
        if (GetParam() == Backend::memory)
            return DefaultsStore::inMemory();
        return DefaultsStore::atPath(path());
    }

    QString path() const { return m_dir.filePath(QStringLiteral("Pelloquintar.conf")); }

    // What another launch of the application would read.
    std::unique_ptr<DefaultsStore> reopen()
    {
        // Memory values end with their store, so there is nothing to read back; null tells the
        // caller to skip that check, and m_store stays usable.
        if (GetParam() == Backend::memory)
            return nullptr;
        // The first store is gone before the second opens the file, so the values must come from
        // the file. m_store is null from here on, and a test must go on with the returned store.
        m_store.reset();
        return DefaultsStore::atPath(path());
    }

    // Declared before m_store so that it is destroyed after it: the store lets go of its file
    // before the folder is deleted.
    QTemporaryDir m_dir;
    std::unique_ptr<DefaultsStore> m_store;
};

TEST_P(DefaultsStoreTest, AbsentKeysReadAsNothing)
{
    const QString key = QStringLiteral("nothing.here");
    EXPECT_FALSE(m_store->contains(key));
    EXPECT_FALSE(m_store->value(key).isValid());
    EXPECT_EQ(m_store->string(key), std::nullopt);
    // The plain getter folds an absent key into false; only optionalBoolean below tells the two
    // apart.
    EXPECT_FALSE(m_store->boolean(key));
    EXPECT_EQ(m_store->optionalBoolean(key), std::nullopt);
    EXPECT_EQ(m_store->integer(key), std::nullopt);
    EXPECT_EQ(m_store->real(key), std::nullopt);
    EXPECT_TRUE(m_store->stringList(key).isEmpty());
}

TEST_P(DefaultsStoreTest, TypedValuesReadBackAlsoAfterReopening)
{
    m_store->setString(QStringLiteral("rejectDestination.apple.photos.kind"), QStringLiteral("relocate"));
    // Outer blanks, a comma and an equals sign all have a meaning in INI syntax, so they come back
    // only if the file quotes or escapes them.
    m_store->setString(QStringLiteral("title"), QStringLiteral("  Trip, 2024 = best  "));
    m_store->setBool(QStringLiteral("rejectDestination.local.folders.configured"), true);
    m_store->setBool(QStringLiteral("off"), false);
    // Too large for 32 bits, so a narrowing anywhere on the way would show.
    m_store->setInteger(QStringLiteral("count"), 1234567890123);
    m_store->setReal(QStringLiteral("zoom"), 0.75);
    // The comma inside the second element must not split it: two elements go in and two must come
    // out, not three.
    m_store->setStringList(QStringLiteral("many"), {QStringLiteral("a"), QStringLiteral("b,c")});
    // In an INI file a list of one can look just like a plain string, yet it must still read as a
    // list.
    m_store->setStringList(QStringLiteral("one"), {QStringLiteral("only")});

    auto check = [](const DefaultsStore& s) {
        EXPECT_EQ(s.string(QStringLiteral("rejectDestination.apple.photos.kind")), QStringLiteral("relocate"));
        EXPECT_EQ(s.string(QStringLiteral("title")), QStringLiteral("  Trip, 2024 = best  "));
        EXPECT_TRUE(s.boolean(QStringLiteral("rejectDestination.local.folders.configured")));
        // Compared with false rather than tested for truth, since a stored false must differ from
        // an absent key's nullopt.
        EXPECT_EQ(s.optionalBoolean(QStringLiteral("off")), false);
        EXPECT_EQ(s.integer(QStringLiteral("count")), 1234567890123);
        EXPECT_EQ(s.real(QStringLiteral("zoom")), 0.75);
        EXPECT_EQ(s.stringList(QStringLiteral("many")), (QStringList{QStringLiteral("a"), QStringLiteral("b,c")}));
        EXPECT_EQ(s.stringList(QStringLiteral("one")), QStringList{QStringLiteral("only")});
    };
    check(*m_store);
    if (auto again = reopen())
        check(*again);
}

TEST_P(DefaultsStoreTest, BooleansReadFromStoredText)
{
    struct Case {
        const char* stored;
        std::optional<bool> expected;
    };
    // An empty expected value means the text is no Boolean: "maybe" gives nullopt from
    // optionalBoolean and so false from boolean. Letter case does not matter, as "TRUE" and "No"
    // show.
    const Case cases[] = {
        {"true", true},   {"TRUE", true},   {"yes", true},  {"1", true},     {"false", false},
        {"No", false},    {"0", false},     {"maybe", {}},  {"", {}},        {"relocate", {}},
    };
    for (const Case& c : cases) {
        m_store->setString(QStringLiteral("flag"), QString::fromLatin1(c.stored));
        EXPECT_EQ(m_store->optionalBoolean(QStringLiteral("flag")), c.expected) << c.stored;
        EXPECT_EQ(m_store->boolean(QStringLiteral("flag")), c.expected.value_or(false)) << c.stored;
    }
}

TEST_P(DefaultsStoreTest, AChangeEmitsItsSignalOnce)
{
    std::vector<QString> changes;
    // Connected without a context object, the lambda runs directly inside the call that emits, so
    // the checks below need no event loop.
    QObject::connect(m_store.get(), &DefaultsStore::valueChanged, [&](const QString& key) { changes.push_back(key); });
    const QString kind = QStringLiteral("rejectDestination.apple.photos.kind");
    const QString configured = QStringLiteral("rejectDestination.apple.photos.configured");

    m_store->setString(kind, QStringLiteral("relocate"));
    EXPECT_EQ(changes, std::vector<QString>{kind});

    // The same value again is no change, also for a Boolean that the file
    // keeps as text.
    m_store->setString(kind, QStringLiteral("relocate"));
    m_store->setBool(configured, true);
    m_store->setBool(configured, true);
    EXPECT_EQ(changes, (std::vector<QString>{kind, configured}));

    m_store->setBool(configured, false);
    m_store->remove(kind);
    m_store->remove(kind);
    m_store->remove(QStringLiteral("never.set"));
    // Setting false adds the second configured and the first removal adds the second kind;
    // removing a key that is already gone or was never set adds nothing.
    EXPECT_EQ(changes, (std::vector<QString>{kind, configured, configured, kind}));
    EXPECT_FALSE(m_store->contains(kind));

    // An invalid value removes.
    m_store->setValue(configured, QVariant());
    EXPECT_FALSE(m_store->contains(configured));
    // The four changes above and the removal of configured.
    EXPECT_EQ(changes.size(), 5u);
}

TEST_P(DefaultsStoreTest, ObserversHearOnlyTheirKeyWhileTheirContextLives)
{
    auto context = std::make_unique<QObject>();
    int kindChanges = 0;
    m_store->observe(QStringLiteral("a.kind"), context.get(), [&] { ++kindChanges; });

    m_store->setString(QStringLiteral("a.kind"), QStringLiteral("relocate"));
    // One key extends the observed one and the next shares only its ending, so matching by prefix
    // or suffix would count too many.
    m_store->setString(QStringLiteral("a.kindle"), QStringLiteral("x"));
    m_store->setString(QStringLiteral("b.kind"), QStringLiteral("x"));
    EXPECT_EQ(kindChanges, 1);

    context.reset();
    // A different value from the one stored, so this is a real change and the count stays at 1
    // only because the context is gone.
    m_store->setString(QStringLiteral("a.kind"), QStringLiteral("recoverableDelete"));
    EXPECT_EQ(kindChanges, 1);
}

TEST_P(DefaultsStoreTest, WritesFromWorkersAreAnnouncedOnTheStoreThread)
{
    std::vector<QString> changes;
    std::vector<QThread*> threads;
    // With the store as context, Qt runs the lambda on the store's thread, so the vectors need no
    // lock although four threads write.
    QObject::connect(m_store.get(), &DefaultsStore::valueChanged, m_store.get(), [&](const QString& key) {
        changes.push_back(key);
        threads.push_back(QThread::currentThread());
    });

    std::vector<std::thread> workers;
    // Four workers with 50 keys each make 200 different keys, so every write is a change, even
    // that of 0 to a key not yet set.
    for (int w = 0; w < 4; ++w) {
        workers.emplace_back([this, w] {
            for (int i = 0; i < 50; ++i)
                m_store->setInteger(QStringLiteral("worker%1.value%2").arg(w).arg(i), i);
        });
    }
    for (auto& t : workers)
        t.join();

    // Written at once; heard later, on this thread.
    EXPECT_EQ(m_store->integer(QStringLiteral("worker3.value49")), 49);
    // The joins above run no events, so the queued announcements are delivered only here.
    ASSERT_TRUE(test::processEventsUntil([&] { return changes.size() == 200; }));
    for (QThread* t : threads)
        EXPECT_EQ(t, QThread::currentThread());
    EXPECT_EQ(m_store->keys().size(), 200);
}

// The last argument turns the parameter into a readable suffix, so a test's name ends in /Memory
// or /IniFile instead of an index.
INSTANTIATE_TEST_SUITE_P(Backends, DefaultsStoreTest, ::testing::Values(Backend::memory, Backend::iniFile),
                         [](const auto& info) { return info.param == Backend::memory ? "Memory" : "IniFile"; });

TEST(DefaultsStoreFile, KeepsPlainKeysInTheIniFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Pelloquintar.conf"));
    {
        // The inner scope destroys the store before the file is read, so its writes must have
        // reached the disk by then.
        auto store = DefaultsStore::atPath(path);
        store->setString(QStringLiteral("rejectDestination.local.folders.kind"), QStringLiteral("relocate"));
    }
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().contains("rejectDestination.local.folders.kind=relocate"));
}

TEST(DefaultsStoreSettingsFile, LivesInTheConfigFolderAndIsReadByAnotherStoreOverIt)
{
    const QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    // The expected path below is built from this variable, so the test stops here when the
    // environment does not set it.
    ASSERT_FALSE(config.isEmpty());
    EXPECT_EQ(settingsFilePath(), config + QStringLiteral("/Pelloquintar/Pelloquintar.conf"));

    auto application = DefaultsStore::atPath(settingsFilePath());
    EXPECT_EQ(application->thread(), QCoreApplication::instance()->thread());
    application->setString(QStringLiteral("test.settings.key"), QStringLiteral("written"));
    // Opened while the first store is still alive: a write must be visible to another store
    // without closing the writer.
    auto reader = DefaultsStore::atPath(settingsFilePath());
    EXPECT_EQ(reader->string(QStringLiteral("test.settings.key")), QStringLiteral("written"));
    // This file is not in a temporary folder of the test, so the key is taken out again for
    // whatever reads the file next.
    application->remove(QStringLiteral("test.settings.key"));
}

} // namespace
} // namespace pq::platform
