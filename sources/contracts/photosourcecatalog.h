// The photo sources the application offers, looked up by id. Made once by
// the application shell; the session and the browser only read it.
//
// Threads: main thread.
#pragma once

#include <memory>
#include <utility>
#include <vector>

#include <QString>

#include "sources/contracts/photosource.h"

namespace pq::sources {

class PhotoSourceCatalog {
public:
    explicit PhotoSourceCatalog(std::vector<std::shared_ptr<PhotoSource>> sources = {})
        : m_sources(std::move(sources))
    {
    }

    const std::vector<std::shared_ptr<PhotoSource>>& sources() const { return m_sources; }

    // The source with that id, or null.
    PhotoSource* source(const QString& id) const
    {
        for (const auto& candidate : m_sources) {
            if (candidate && candidate->id() == id)
                return candidate.get();
        }
        return nullptr;
    }

private:
    std::vector<std::shared_ptr<PhotoSource>> m_sources;
};

} // namespace pq::sources
