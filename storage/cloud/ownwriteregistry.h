// The file versions this process wrote into the cloud container, so that the
// container monitor (which owns the registry) can tell its own writes from
// those of other machines.
// A write is noted before it is renamed into place, so the monitor can never
// see it before it is known.
//
// Threads: any thread may note and ask (a lock guards the list).
#pragma once

#include <deque>
#include <mutex>

#include "storage/cloud/filesignature.h"

namespace pq::storage {

class OwnWriteRegistry {
public:
    void note(const FileSignature& signature);
    bool contains(const FileSignature& signature) const;
    void clear();

private:
    // Only recent writes matter; the oldest are dropped.
    static constexpr std::size_t kCapacity = 256;

    mutable std::mutex m_mutex;
    std::deque<FileSignature> m_written;
};

} // namespace pq::storage
