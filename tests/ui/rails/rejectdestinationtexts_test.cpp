/*
 * Checks the verb, symbol, status line and colour role that RejectDestinationTexts derives from
 * where rejected photos will go. Three inputs feed it: the defaults store with the stored choices,
 * an optional catalog of sources, and the list model of rejected photos. Tests write keys or swap
 * the photos and then read the texts again, without any refresh call, so the object has to follow
 * its inputs by itself. Signal counts check that it announces a change when the shown words differ
 * and stays silent otherwise.
 */
#include "ui/rails/rejectdestinationtexts.h"

#include <memory>

#include <QSignalSpy>

#include <gtest/gtest.h>

#include "platform/core/defaultsstore.h"
#include "sources/catalog/photosourcecatalog.h"
#include "sources/contracts/sourceids.h"
#include "tests/ui/rails/railfixtures.h"

namespace pq::ui::rails {
namespace {

using test::folderPhoto;
using test::libraryPhoto;

const QString photosId = sources::photosSourceId;
const QString foldersId = sources::foldersSourceId;

// Builds the store key for one field of one source's choice. For the folders source and
// "configured" it gives "rejectDestination.local.folders.configured". The spelling has to match
// what the destination store reads, or the tests would write keys that nobody looks at.
QString key(const QString& source, const char* field)
{
    return QStringLiteral("rejectDestination.%1.%2").arg(source, QLatin1String(field));
}

// The four shown values taken together, so that one comparison covers them and a half-updated
// state cannot slip through.
struct Texts {
    QString verb;
    QString symbol;
    QString status;
    bool destructive;

    bool operator==(const Texts&) const = default;
};

// Lets GoogleTest print a readable line on a mismatch, such as "Remove | trash.fill | ... | red",
// in place of the raw bytes of the struct.
std::ostream& operator<<(std::ostream& out, const Texts& t)
{
    return out << t.verb.toStdString() << " | " << t.symbol.toStdString() << " | " << t.status.toStdString() << " | "
               << (t.destructive ? "red" : "accent");
}

Texts textsOf(const RejectDestinationTexts& texts)
{
    return {texts.verb(), texts.symbolName(), texts.statusLine(), texts.isDestructive()};
}

// Every test gets a fresh in-memory store, so no choice carries over from one test to the next.
// The texts objects are locals of the test bodies and so are destroyed before the store and the
// model they were given.
class DestinationTexts : public ::testing::Test {
protected:
    std::unique_ptr<platform::DefaultsStore> defaults = platform::DefaultsStore::inMemory();
    DecisionAssetListModel rejected;
};

// No destination to ask (no catalog, or no photo): the photo library's
// stored choice speaks.
TEST_F(DestinationTexts, WithoutDestinationsThePhotoLibrarysChoiceSpeaks)
{
    RejectDestinationTexts texts(*defaults);
    texts.setAssets(&rejected);
    EXPECT_EQ(textsOf(texts), (Texts{"Commit", "tray.and.arrow.down.fill", "Choose where rejected photos go", true}));

    // A configured source without a stored kind counts as deleting, hence "Remove" and the
    // destructive flag.
    defaults->setBool(key(photosId, "configured"), true);
    EXPECT_EQ(textsOf(texts), (Texts{"Remove", "trash.fill", "Recently Deleted — recoverable in the Photo Library", true}));

    // The kind and the title are two separate writes. The texts are read after both, when the
    // title "Culled" has its place in the status line and the choice no longer counts as
    // destructive.
    defaults->setString(key(photosId, "kind"), QStringLiteral("relocate"));
    defaults->setString(key(photosId, "targetTitle"), QStringLiteral("Culled"));
    EXPECT_EQ(textsOf(texts), (Texts{"Move", "rectangle.stack.badge.plus", "New album “Culled”", false}));
}

// No catalog is set here, so the words come from the photo library's keys alone. Writing an
// unrelated key or the folders source's key leaves them as they were and must emit nothing, while
// the photo library's own key emits exactly once.
TEST_F(DestinationTexts, AnyDestinationKeyRedrawsAndOthersDoNot)
{
    RejectDestinationTexts texts(*defaults);
    QSignalSpy changes(&texts, &RejectDestinationTexts::textsChanged);
    defaults->setBool(QStringLiteral("dedupHelpExplainerCompleted"), true);
    defaults->setBool(key(foldersId, "configured"), true);
    EXPECT_EQ(changes.count(), 0) << "nothing the texts show changed";
    defaults->setBool(key(photosId, "configured"), true);
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(texts.verb(), QStringLiteral("Remove"));
}

// Adds both sources to the fixture, each reading its choice from the same store the tests write
// to. The initializer dereferences `defaults`, which works because base class members are
// constructed first; they are also destroyed last, after the catalog.
class WithCatalog : public DestinationTexts {
protected:
    std::shared_ptr<sources::PhotoSourceCatalog> catalog = std::make_shared<sources::PhotoSourceCatalog>(
        std::vector<std::shared_ptr<sources::PhotoSource>>{test::storedSource(photosId, *defaults),
                                                           test::storedSource(foldersId, *defaults)});
};

TEST_F(WithCatalog, TheSourcesOfThePhotosChooseTheWords)
{
    RejectDestinationTexts texts(*defaults);
    texts.setCatalog(catalog);
    texts.setAssets(&rejected);
    rejected.setAssets({folderPhoto(1), folderPhoto(2)});
    EXPECT_EQ(textsOf(texts), (Texts{"Commit", "tray.and.arrow.down.fill", "Choose where rejected photos go", true}));
    // Two photos from the same source yield one destination, not one per photo.
    ASSERT_EQ(texts.destinations().size(), 1u);
    EXPECT_EQ(texts.destinations().front()->sourceId(), foldersId);

    defaults->setBool(key(foldersId, "configured"), true);
    EXPECT_EQ(textsOf(texts), (Texts{"Remove", "trash.fill", "Rejects go to local.folders bin", true}));

    // A library photo joins: its source has no destination yet.
    rejected.setAssets({libraryPhoto(1), folderPhoto(1), folderPhoto(2)});
    // One unconfigured source is enough to bring back "Commit" and the tray symbol, although the
    // folders source is already set up. The status line still reports each source, joined by " ·
    // ".
    EXPECT_EQ(textsOf(texts),
              (Texts{"Commit", "tray.and.arrow.down.fill", "Choose where rejected photos go · Rejects go to local.folders bin", true}));

    defaults->setBool(key(photosId, "configured"), true);
    defaults->setString(key(photosId, "kind"), QStringLiteral("relocate"));
    defaults->setString(key(photosId, "targetTitle"), QStringLiteral("Culled"));
    // Both sources are configured now, but with different actions, so no single verb fits and
    // "Commit" stays. The destructive flag falls at this step, since it no longer has an
    // unconfigured choice to warn about.
    EXPECT_EQ(textsOf(texts),
              (Texts{"Commit", "tray.and.arrow.down.fill", "Rejects go to Culled · Rejects go to local.folders bin", false}))
        << "one moves, one deletes: mixed, and nothing is lost for good";

    // With both sources moving their photos the verbs agree, and the shared "Move" replaces
    // "Commit". The symbol differs from the "rectangle.stack.badge.plus" that the photo library's
    // choice gives on its own.
    defaults->setString(key(foldersId, "kind"), QStringLiteral("album"));
    defaults->setString(key(foldersId, "targetTitle"), QStringLiteral("Rejects"));
    EXPECT_EQ(textsOf(texts),
              (Texts{"Move", "folder.badge.plus", "Rejects go to Culled · Rejects go to Rejects", false}));
}

TEST_F(WithCatalog, OnlyANewSetOfSourcesAmongThePhotosRedraws)
{
    RejectDestinationTexts texts(*defaults);
    texts.setCatalog(catalog);
    texts.setAssets(&rejected);
    rejected.setAssets({folderPhoto(1)});
    // The spy starts after the first photos are set, so whatever that step emitted is not counted.
    QSignalSpy changes(&texts, &RejectDestinationTexts::textsChanged);
    // More photos in another order, but still from the folders source alone, so the texts have
    // nothing new to say.
    rejected.setAssets({folderPhoto(2), folderPhoto(1), folderPhoto(3)});
    EXPECT_EQ(changes.count(), 0);
    rejected.setAssets({});
    EXPECT_EQ(changes.count(), 0) << "no photo: the photo library speaks, and it is not configured either";
    defaults->setBool(key(photosId, "configured"), true);
    EXPECT_EQ(changes.count(), 1);
    // The words go from the photo library's "Remove" back to the unconfigured folders source's
    // "Commit", which is the second real change.
    rejected.setAssets({folderPhoto(1)});
    EXPECT_EQ(changes.count(), 2);
    EXPECT_EQ(texts.verb(), QStringLiteral("Commit"));
}

// A photo whose source is not in the catalog brings no destination. The list of destinations stays
// empty, and the texts show the same unconfigured words as when there is nothing to ask.
TEST_F(WithCatalog, ASourceTheCatalogLacksAddsNothing)
{
    const auto onlyFolders = std::make_shared<sources::PhotoSourceCatalog>(
        std::vector<std::shared_ptr<sources::PhotoSource>>{test::storedSource(foldersId, *defaults)});
    RejectDestinationTexts texts(*defaults);
    texts.setCatalog(onlyFolders);
    texts.setAssets(&rejected);
    rejected.setAssets({libraryPhoto(1)});
    EXPECT_TRUE(texts.destinations().empty());
    EXPECT_EQ(texts.verb(), QStringLiteral("Commit"));
}

} // namespace
} // namespace pq::ui::rails
