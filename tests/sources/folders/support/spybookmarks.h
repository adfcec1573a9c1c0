// A bookmark service that does the real work and counts it, and can be told
// to fail making bookmarks or to refuse starting access.
#pragma once

#include <atomic>
#include <mutex>
#include <vector>

#include "platform/sandbox/bookmarkservice.h"

namespace pq::sources::test {

class SpyBookmarks : public sandbox::BookmarkService {
public:
    std::optional<QByteArray> createBookmark(const QString& folderPath) override
    {
        ++creates;
        if (failCreation)
            return std::nullopt;
        return BookmarkService::createBookmark(folderPath);
    }
    std::optional<sandbox::BookmarkResolution> resolveBookmark(const QByteArray& bookmark) override
    {
        ++resolves;
        return BookmarkService::resolveBookmark(bookmark);
    }
    bool startAccess(const QString& folderPath) override
    {
        const std::lock_guard lock(mutex);
        started.push_back(folderPath);
        return startSucceeds;
    }
    void stopAccess(const QString& folderPath) override
    {
        const std::lock_guard lock(mutex);
        stopped.push_back(folderPath);
    }

    std::atomic<int> creates{0};
    std::atomic<int> resolves{0};
    std::atomic<bool> failCreation{false};
    std::atomic<bool> startSucceeds{true};
    std::mutex mutex;
    std::vector<QString> started;
    std::vector<QString> stopped;
};

} // namespace pq::sources::test
