// A library of folder photos behind a real session, for the rails'
// benchmarks: each stages and keeps photos of it as its scenario asks.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <QString>

#include "decisions/reviewdecisionstore.h"
#include "session/pelloquintsession.h"
#include "support/folderphoto.h"
#include "support/sessionsurroundings.h"

namespace pq::bench {

struct DecidedLibrary : pq::test::SessionSurroundings {
    std::shared_ptr<session::PelloquintSession> session;
    sources::DedupAssetList photos;
    std::vector<std::string> uris;

    // `count` photos numbered from 0 in `folder`, their session's store
    // named `name`.
    DecidedLibrary(const QString& name, const QString& folder, int count)
    {
        session = session::PelloquintSession::make(name, nullptr, environment());
        photos.reserve(std::size_t(count));
        uris.reserve(std::size_t(count));
        for (int i = 0; i < count; ++i) {
            photos.push_back(pq::test::FolderPhoto{.number = i, .folder = folder, .size = {}}.make());
            uris.push_back(photos.back()->uri());
        }
    }

    decisions::ReviewDecisionStore& store() const { return *session->decisions().store(); }
};

} // namespace pq::bench
