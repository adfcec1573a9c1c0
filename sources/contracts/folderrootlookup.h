// What the folder destination asks of the folder source's roots: the folder
// a root stands for now and the names of the roots. The folder source's
// bookmark store answers it, so the destination never needs the source.
//
// Threads: as the implementation says; the bookmark store answers on any
// thread.
#pragma once

#include <optional>
#include <vector>

#include <QString>

namespace pq::sources {

struct FolderRootName {
    QString id;
    // The folder's last path component when it was added.
    QString displayName;

    bool operator==(const FolderRootName&) const = default;
};

class FolderRootLookup {
public:
    virtual ~FolderRootLookup() = default;

    // The folder of the root now; none when there is no such root or it does
    // not resolve.
    virtual std::optional<QString> resolvedURL(const QString& rootId) = 0;
    // Every root, in the order the user added them.
    virtual std::vector<FolderRootName> rootNames() const = 0;
};

} // namespace pq::sources
