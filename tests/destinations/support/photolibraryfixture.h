// The photo-library commit tests' library: an authorized library in a
// temporary folder with photos taken a second apart, and albums in it.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "platform/photolibrary/photolibrary.h"
#include "sources/contracts/photosdedupasset.h"
#include "sources/photos/support/photostesting.h"

namespace pq::destinations {

class PhotoLibraryFixture : public ::testing::Test {
protected:
    // Opens the library in m_dir with `count` photos, their ids in m_ids.
    void openLibraryWithPhotos(std::size_t count)
    {
        m_library = photolibrary::PhotoLibrary::open(m_dir.filePath(QStringLiteral("Library")).toStdString());
        m_library->setAuthorizationStatus(photolibrary::AuthorizationStatus::authorized);
        std::vector<photolibrary::AssetDraft> drafts(count);
        for (std::size_t i = 0; i < drafts.size(); ++i)
            drafts[i].creationDate = 1'700'000'000.0 + double(i);
        m_ids = m_library->addAssets(drafts);
    }

    // The photos of m_ids as the photo source describes them.
    std::vector<std::shared_ptr<sources::PhotosDedupAsset>> photoAssets() const
    {
        std::vector<std::shared_ptr<sources::PhotosDedupAsset>> assets;
        for (const auto& id : m_ids) {
            sources::PhotoLibraryAsset described;
            described.localIdentifier = id;
            assets.push_back(sources::PhotosDedupAsset::make(described));
        }
        return assets;
    }

    std::string album(const std::string& title, const std::vector<std::string>& ids = {})
    {
        return sources::test::createAlbum(*m_library, title, ids);
    }

    QTemporaryDir m_dir;
    std::shared_ptr<photolibrary::PhotoLibrary> m_library;
    std::vector<std::string> m_ids;
};

} // namespace pq::destinations
