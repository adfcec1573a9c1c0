// The fixed texts a destination type hands to the setup sheet and the rails.
#pragma once

#include <QString>

#include "sources/contracts/relocatepickerkind.h"

namespace pq::destinations {

struct RejectDestinationCapabilities {
    QString recoverableDeleteCardTitle;
    QString recoverableDeleteCardDetail;
    QString recoverableDeleteStatus;
    // Short name of the place the photos go: the Trash, Recently Deleted.
    QString recoverableDeleteConfirmSurface;
    QString recoverableDeleteConfirmMessage;
    QString recoverableDeleteSuccessMessage;
    QString relocateCardTitle;
    QString relocateCardDetail;
    // What the relocate target is called in running text: "folder", "album".
    QString relocateNoun;
    // Name proposed for a new folder or album.
    QString defaultRelocateTitle;
    RelocatePickerKind relocatePicker = RelocatePickerKind::localFolder;

    bool operator==(const RejectDestinationCapabilities&) const = default;
};

} // namespace pq::destinations
