// The modal alert (with a single "OK") that tells the user a folder was not
// added, and the one alert that sums up several such refusals.
#pragma once

#include <exception>
#include <optional>
#include <vector>

#include <QString>

#include "sources/folders/folderrootpolicyerror.h"

namespace pq::sources {

struct FolderDeniedAlert {
    QString title;
    QString message;

    // An empty name reads "That folder". A FolderRootPolicyException gives
    // its case's title and message; any other error "Folder Not Added" with
    // the error's own text.
    static FolderDeniedAlert make(const QString& folderName, const std::exception& error);
    static FolderDeniedAlert make(const QString& folderName, FolderRootPolicyError error);
    // None for no alerts, the alert itself for one, else one alert with
    // every message.
    static std::optional<FolderDeniedAlert> combined(const std::vector<FolderDeniedAlert>& alerts);

    bool operator==(const FolderDeniedAlert&) const = default;
};

} // namespace pq::sources
