// Where a session of the tests gets its images instead of decoding: an image
// handed over at once (none: a photo that cannot be decoded, so a group's
// analysis ends at once), or requests held until the test lets them go (the
// scan waits and adds nothing to what is measured).
//
// Threads: main thread.
#pragma once

#include <memory>
#include <vector>

#include <QFuture>
#include <QPromise>

#include "session/imagesource.h"

namespace pq::test {

inline QFuture<session::ImageRef> readyImage(session::ImageRef image)
{
    QPromise<session::ImageRef> promise;
    promise.start();
    promise.addResult(std::move(image));
    promise.finish();
    return promise.future();
}

// Every request answered at once with no image.
inline session::ImageSource noImages()
{
    session::ImageSource images;
    images.request = [](const sources::DedupAssetRef&, int) { return readyImage(nullptr); };
    images.purgeMemory = [] {};
    return images;
}

// Every request held until release(); outlives the session it serves.
class HeldImages {
public:
    session::ImageSource source()
    {
        session::ImageSource images;
        images.request = [this](const sources::DedupAssetRef&, int) {
            auto promise = std::make_shared<QPromise<session::ImageRef>>();
            promise->start();
            m_pending.push_back(promise);
            return promise->future();
        };
        images.purgeMemory = [] {};
        return images;
    }

    // Answers every held request with no image.
    void release()
    {
        for (auto& promise : m_pending) {
            promise->addResult(session::ImageRef{});
            promise->finish();
        }
        m_pending.clear();
    }

private:
    std::vector<std::shared_ptr<QPromise<session::ImageRef>>> m_pending;
};

} // namespace pq::test
