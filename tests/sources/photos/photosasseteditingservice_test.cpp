/*
 * Checks the service that opens a library photo's original in an editor and then watches the
 * library until the photo's content changes. A fake launcher stands in for the editor and records
 * its starts in a log shared with the test, while edits are made by a separate process on the same
 * library folder. The outcome shows in the posted notifications, the evicted identifiers and the
 * number of watched photos. Retries and outside changes arrive through the main event loop, so
 * tests run it before they look.
 */
#include "sources/photos/photosasseteditingservice.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

#include "platform/core/notificationcenter.h"
#include "sources/contracts/folderdedupasset.h"
#include "sources/photos/photolibraryreader.h"
#include "support/photostesting.h"

namespace pq::sources {
namespace {

using test::GeneratedLibrary;

class FakeLauncher final : public EditorLauncher {
public:
    // Shared with the test because the launcher itself is handed over to the service: the test
    // reads the starts here and can change the launcher's behaviour between calls.
    struct Log {
        std::vector<QStringList> starts;
        // Goes down by one with each failed start; at 0 the next start succeeds.
        int failuresLeft = 0;
        // The failures cannot be cured by another try.
        bool permanent = false;
        bool editorFound = true;
    };

    explicit FakeLauncher(std::shared_ptr<Log> log)
        : m_log(std::move(log))
    {
    }

    std::optional<QStringList> commandForFile(const QString& filePath) const override
    {
        if (!m_log->editorFound)
            return std::nullopt;
        return QStringList{QStringLiteral("editor"), QStringLiteral("--new-window"), filePath};
    }

    // The command is recorded before the outcome is decided, so failed tries count in `starts`
    // too. The second value of the outcome says whether another try may help, and is false for a
    // permanent failure.
    Outcome start(const QStringList& command) override
    {
        m_log->starts.push_back(command);
        if (m_log->failuresLeft > 0) {
            --m_log->failuresLeft;
            return {false, !m_log->permanent, QStringLiteral("not running")};
        }
        return {true, false, {}};
    }

private:
    std::shared_ptr<Log> m_log;
};

class PhotosAssetEditingServiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_centre.observe(PhotosAssetEditingService::assetContentDidChange, &m_context,
                                                       [this](const QVariantMap& payload) {
                                                           posted.push_back(payload.value(QStringLiteral("assetUri")).toString());
                                                       });
        // The service gets the fixture's own notification centre, the one observed above, so posts
        // made to other centres do not reach `posted`.
        service = std::make_unique<PhotosAssetEditingService>(
            lib.library, std::make_unique<FakeLauncher>(log), [this](const std::string& uri) { evicted.push_back(uri); },
            &m_centre);
    }

    // A library photo whose original is on disk unless `withFile` is false.
    std::shared_ptr<PhotosDedupAsset> photo(const std::string& file, bool withFile = true)
    {
        photolibrary::AssetDraft draft;
        draft.creationDate = 1'700'000'000.0;
        draft.pixelWidth = 100;
        draft.pixelHeight = 50;
        draft.resources = {{photolibrary::ResourceType::photo, file, 10, "originals/" + file}};
        const auto id = lib.library->addAssets({draft}).front();
        // The library knows the photo in both cases; without this step its original is merely
        // missing on disk, which is the state the "original missing" case needs.
        if (withFile) {
            const QString path = QString::fromStdString(lib.library->originalPath(id).string());
            QDir().mkpath(QFileInfo(path).absolutePath());
            QFile out(path);
            EXPECT_TRUE(out.open(QIODevice::WriteOnly));
            out.write("jpeg");
        }
        return PhotoLibraryReader::makeAsset(*lib.library->asset(id));
    }

    // Changes the library from another process, as the user's editor does.
    void cli(const QStringList& args)
    {
        QStringList all{QStringLiteral("library"), QStringLiteral("--library"), lib.dir.filePath(QStringLiteral("Library"))};
        all += args;
        ASSERT_EQ(QProcess::execute(QStringLiteral(PQ_CLI), all), 0);
    }

    // Waits until the library told its observers and the main thread ran.
    void settle(std::size_t expectedPosts)
    {
        QDeadlineTimer deadline(3000);
        while (posted.size() < expectedPosts && !deadline.hasExpired()) {
            lib.library->checkForChanges();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        // These rounds run even after the expected posts have come, so that one post too many
        // would show as well.
        for (int i = 0; i < 10; ++i) {
            lib.library->checkForChanges();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
    }

    GeneratedLibrary lib;
    std::shared_ptr<FakeLauncher::Log> log = std::make_shared<FakeLauncher::Log>();
    QObject m_context;
    std::vector<QString> posted;
    std::vector<std::string> evicted;
    platform::NotificationCenter m_centre;
    // Declared last so that it is destroyed first, while the library, the log and the notification
    // centre it was given still exist.
    std::unique_ptr<PhotosAssetEditingService> service;
};

TEST_F(PhotosAssetEditingServiceTest, FolderAssetIsRefused)
{
    FolderDedupAsset::Fields f;
    f.fileReferenceURI = "file:///x.jpg";
    EXPECT_FALSE(service->canOpen(FolderDedupAsset::make(f)));
    try {
        service->openInPhotos(FolderDedupAsset::make(f));
        FAIL() << "expected unsupportedAsset";
    } catch (const AssetEditingError& e) {
        EXPECT_EQ(e.kind(), AssetEditingError::Kind::unsupportedAsset);
    }
    // The refusal has to come before anything is started or watched, so nothing is left to undo.
    EXPECT_FALSE(service->isObserving());
    EXPECT_TRUE(log->starts.empty());
}

TEST_F(PhotosAssetEditingServiceTest, EditElsewherePostsOnceAndEndsTheWatch)
{
    const auto edited = photo("IMG_1.JPG");
    const auto other = photo("IMG_2.JPG");
    service->openInPhotos(edited);
    service->openInPhotos(other);
    ASSERT_EQ(log->starts.size(), 2u);
    // The folder of the library is temporary, so the path is compared by its ending and only the
    // two fixed arguments in full.
    EXPECT_EQ(log->starts[0].mid(0, 2), (QStringList{QStringLiteral("editor"), QStringLiteral("--new-window")}));
    EXPECT_TRUE(log->starts[0].back().endsWith(QStringLiteral("originals/IMG_1.JPG")));
    EXPECT_TRUE(service->isObserving());

    // A flag change is no edit.
    cli({QStringLiteral("favorite"), QString::fromStdString(edited->uri())});
    // Asks for a post that should not come, so this waits the full three seconds before the check.
    settle(1);
    EXPECT_TRUE(posted.empty());
    EXPECT_EQ(service->watchedCount(), 2u);

    const auto before = edited->libraryAsset();
    cli({QStringLiteral("touch"), QString::fromStdString(edited->uri())});
    settle(1);
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0], QString::fromStdString(edited->uri()));
    EXPECT_EQ(evicted, std::vector<std::string>{edited->uri()});
    // The asset the caller already holds is updated in place: same object, new library record.
    EXPECT_NE(edited->libraryAsset(), before);
    EXPECT_EQ(service->watchedCount(), 1u);
    EXPECT_TRUE(service->isObserving());

    // No longer watched: a second edit posts nothing.
    cli({QStringLiteral("touch"), QString::fromStdString(edited->uri())});
    settle(2);
    EXPECT_EQ(posted.size(), 1u);

    // Deleting the last watched photo posts nothing and ends the observation.
    cli({QStringLiteral("delete"), QString::fromStdString(other->uri())});
    // settle() waits for posts and a deletion brings none, so this loop waits for the end of the
    // observation instead.
    QDeadlineTimer deadline(3000);
    while (service->isObserving() && !deadline.hasExpired()) {
        lib.library->checkForChanges();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    EXPECT_FALSE(service->isObserving());
    EXPECT_EQ(posted.size(), 1u);
}

// Waits until the editor was asked `count` times, then a little longer to
// see that no further try comes.
static void waitForStarts(const std::shared_ptr<FakeLauncher::Log>& log, std::size_t count)
{
    QDeadlineTimer deadline(5000);
    while (log->starts.size() < count && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    for (int i = 0; i < 12; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
}

TEST_F(PhotosAssetEditingServiceTest, EditorThatCannotStartIsRetriedFourTimesThenReported)
{
    // More failures than the service has tries, so no start succeeds: the first one and four
    // retries make the five starts expected below.
    log->failuresLeft = 100;
    std::vector<AssetEditingError::Kind> reported;
    service->openInPhotos(photo("IMG_3.JPG"), [&](const AssetEditingError& e) { reported.push_back(e.kind()); });
    // A failure that may pass is not thrown and not reported at once; the callback hears of it
    // only after the last try.
    EXPECT_TRUE(reported.empty());
    waitForStarts(log, 5);
    EXPECT_EQ(log->starts.size(), 5u);
    EXPECT_EQ(reported, std::vector<AssetEditingError::Kind>{AssetEditingError::Kind::editorFailed});
    // Given up: nothing is watched any more.
    EXPECT_EQ(service->watchedCount(), 0u);
    EXPECT_FALSE(service->isObserving());
}

TEST_F(PhotosAssetEditingServiceTest, EditorStartingOnARetryReportsNothing)
{
    // Starts one and two fail and the third works, after which the photo stays watched as if the
    // first had succeeded.
    log->failuresLeft = 2;
    bool reported = false;
    service->openInPhotos(photo("IMG_5.JPG"), [&](const AssetEditingError&) { reported = true; });
    waitForStarts(log, 3);
    EXPECT_EQ(log->starts.size(), 3u);
    EXPECT_FALSE(reported);
    EXPECT_EQ(service->watchedCount(), 1u);
}

TEST_F(PhotosAssetEditingServiceTest, FailuresKnownAtOnceAreThrown)
{
    struct Case {
        const char* name;
        bool withFile;
        bool editorFound;
        bool permanentFailure;
        AssetEditingError::Kind expected;
        std::size_t starts;
    };
    // The first two cases fail before the launcher is asked, hence no starts. In the third the
    // file and the editor are both there, so canOpen() says yes and only the start itself reveals
    // the refusal.
    const Case cases[] = {
        {"original missing", false, true, false, AssetEditingError::Kind::originalUnavailable, 0},
        {"no editor", true, false, false, AssetEditingError::Kind::noEditor, 0},
        {"editor refuses for good", true, true, true, AssetEditingError::Kind::editorFailed, 1},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log->starts.clear();
        log->editorFound = c.editorFound;
        log->permanent = c.permanentFailure;
        // A single failure is enough: if the service tried again after a permanent refusal, the
        // second start would succeed and the test would notice.
        log->failuresLeft = c.permanentFailure ? 1 : 0;
        const auto asset = photo("IMG_F" + std::to_string(++n) + ".JPG", c.withFile);
        // Offered only when it is known that it could start.
        EXPECT_EQ(service->canOpen(asset), c.expected == AssetEditingError::Kind::editorFailed);
        try {
            service->openInPhotos(asset);
            ADD_FAILURE() << "expected a failure";
        } catch (const AssetEditingError& e) {
            EXPECT_EQ(e.kind(), c.expected);
        }
        EXPECT_EQ(log->starts.size(), c.starts);
        EXPECT_EQ(service->watchedCount(), 0u);
        EXPECT_FALSE(service->isObserving());
    }
}

} // namespace
} // namespace pq::sources
