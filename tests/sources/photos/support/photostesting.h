// Generated photo libraries in temporary folders and a way to run a task to
// its end in a test.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <QTemporaryDir>

#include "platform/photolibrary/photolibrary.h"
#include "support/taskrun.h"

namespace pq::sources::test {

using pq::test::run;

// A fixed "now" for the recently edited photos.
inline constexpr double testNow = 1'800'000'000.0;
inline constexpr double day = 86400.0;

// A new album holding the given photos; its id.
inline std::string createAlbum(photolibrary::PhotoLibrary& library, const std::string& title,
                               const std::vector<std::string>& ids = {})
{
    std::string id;
    library.performChanges([&](photolibrary::ChangeRequest& r) {
        id = r.createAlbum(title);
        if (!ids.empty())
            r.addAssets(id, ids);
    });
    return id;
}

class GeneratedLibrary {
public:
    GeneratedLibrary()
    {
        library = photolibrary::PhotoLibrary::open(dir.filePath(QStringLiteral("Library")).toStdString());
        library->setAuthorizationStatus(photolibrary::AuthorizationStatus::authorized);
    }

    // Photos with the given creation dates (none: no date), modified long ago.
    std::vector<std::string> add(const std::vector<std::optional<double>>& dates,
                                 photolibrary::MediaType type = photolibrary::MediaType::image)
    {
        std::vector<photolibrary::AssetDraft> drafts(dates.size());
        for (std::size_t i = 0; i < dates.size(); ++i) {
            drafts[i].mediaType = type;
            drafts[i].creationDate = dates[i];
            drafts[i].modificationDate = dates[i].value_or(1000.0);
            drafts[i].pixelWidth = 4000;
            drafts[i].pixelHeight = 3000;
        }
        return library->addAssets(drafts);
    }

    // n photos one day apart, the newest `newest` seconds since 1970.
    std::vector<std::string> addDaily(std::size_t n, double newest, double step = day)
    {
        std::vector<std::optional<double>> dates;
        for (std::size_t i = 0; i < n; ++i)
            dates.push_back(newest - step * double(i));
        return add(dates);
    }

    std::string album(const std::string& title, const std::vector<std::string>& ids = {})
    {
        return createAlbum(*library, title, ids);
    }

    QTemporaryDir dir;
    std::shared_ptr<photolibrary::PhotoLibrary> library;
};

} // namespace pq::sources::test
