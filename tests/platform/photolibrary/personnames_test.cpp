// The people names of a real library folder.
#include "platform/photolibrary/personnames.h"

#include <gtest/gtest.h>

#include "platform/imageio/support/testimages.h"
#include "platform/photolibrary/photolibrary.h"

namespace pq::photolibrary {
namespace {

TEST(PersonNamesTest, NamesEachPersonAlbumAsTheLibraryHoldsIt)
{
    imageio::test::TempDir dir;
    auto library = PhotoLibrary::open(dir / "Library", PhotoLibrary::Client::application);
    // Access comes first, since the albums below could not be created without it.
    library->setAuthorizationStatus(AuthorizationStatus::authorized);
    std::string ann, blank, none;
    library->performChanges([&](ChangeRequest& r) {
        ann = r.createPersonAlbum(std::string("Ann Lee"));
        blank = r.createPersonAlbum(std::string("  \n"));
        none = r.createPersonAlbum(std::nullopt);
        // Other albums are no people.
        r.createAlbum(std::string("Holidays"));
    });

    // Keyed by album identifier. Names come back unaltered, so the blank one keeps its spaces and
    // line break, and a person without a name maps to an empty string instead of being left out.
    const std::map<std::string, std::string> expected{{ann, "Ann Lee"}, {blank, "  \n"}, {none, ""}};
    EXPECT_EQ(personNames(*library), expected);

    // The albums still exist, but without read access the result is an empty map, not an
    // exception.
    library->setAuthorizationStatus(AuthorizationStatus::denied);
    EXPECT_TRUE(personNames(*library).empty());
}

} // namespace
} // namespace pq::photolibrary
