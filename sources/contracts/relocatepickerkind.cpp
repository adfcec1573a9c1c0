/*
 * Converts picker kinds to their stored strings and back, with rawValue as the single place that
 * spells them.
 */
#include "sources/contracts/relocatepickerkind.h"

namespace pq::destinations {

QString rawValue(RelocatePickerKind kind)
{
    switch (kind) {
    case RelocatePickerKind::photosAlbum:
        return QStringLiteral("photosAlbum");
    case RelocatePickerKind::localFolder:
        return QStringLiteral("localFolder");
    }
    return {};
}

std::optional<RelocatePickerKind> relocatePickerKindFromRawValue(QStringView raw)
{
    // A kind left out of this list could still be written but would read back as none.
    for (const RelocatePickerKind kind : {RelocatePickerKind::photosAlbum, RelocatePickerKind::localFolder}) {
        if (raw == rawValue(kind))
            return kind;
    }
    return std::nullopt;
}

} // namespace pq::destinations
