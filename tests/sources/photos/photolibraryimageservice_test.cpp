/*
 * Requests an image for a generated photo without a picture and for an unknown identifier, and
 * expects exactly one failed answer to each.
 */
#include "sources/photos/photolibraryimageservice.h"

#include <gtest/gtest.h>

#include "support/photostesting.h"

namespace pq::sources {
namespace {

TEST(PhotoLibraryImageServiceTest, AssetWithoutPictureAnswersFailedOnce)
{
    test::GeneratedLibrary lib;
    const auto ids = lib.addDaily(1, test::testNow);
    PhotoLibraryImageService service(lib.library);
    std::vector<LibraryImageAnswer> answers;
    for (const std::string& id : {ids[0], std::string("unknown")}) {
        answers.clear();
        service.requestImage(id, 256, {}, [&](const LibraryImageAnswer& a) { answers.push_back(a); });
        // No events run between request and check, so the failure must arrive before requestImage
        // returns.
        ASSERT_EQ(answers.size(), 1u) << id;
        EXPECT_TRUE(answers[0].failed);
        EXPECT_FALSE(answers[0].image);
        EXPECT_FALSE(answers[0].degraded);
    }
}

} // namespace
} // namespace pq::sources
