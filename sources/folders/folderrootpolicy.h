// Whether a folder may become a folder root. A root is meant to be a folder
// of photos (a trip folder, Pictures, a memory card): the home folder, the
// system's folders, other users' homes and the .local, .config, .cache,
// Music and Videos folders of a home are refused, and so is a folder owned
// by root on the root file system when the process itself is not root.
//
// The rules are tried in a fixed order; the first that applies decides.
// Reads the file system through the environment only; safe on any thread.
#pragma once

#include <optional>

#include <QString>

#include "sources/folders/folderpolicyenvironment.h"

namespace pq::sources {

enum class FolderRootVerdict {
    allowed,
    homeDirectory,
    systemFolder,
};

class FolderRootPolicy {
public:
    explicit FolderRootPolicy(FolderPolicyEnvironment environment);

    // The policy of the machine as it is when classify() runs.
    static const FolderRootPolicy& system();

    FolderRootVerdict classify(const QString& folderPath) const;

private:
    // Null for the system policy, which reads the environment anew per call.
    std::optional<FolderPolicyEnvironment> m_environment;
    FolderRootPolicy() = default;
};

} // namespace pq::sources
