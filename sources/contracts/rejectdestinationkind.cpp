/*
 * Converts kinds to their stored strings and back; reading compares the text with rawValue of each
 * kind, so both directions share one spelling.
 */
#include "sources/contracts/rejectdestinationkind.h"

namespace pq::destinations {

QString rawValue(RejectDestinationKind kind)
{
    switch (kind) {
    case RejectDestinationKind::recoverableDelete:
        return QStringLiteral("recoverableDelete");
    case RejectDestinationKind::relocate:
        return QStringLiteral("relocate");
    }
    // Only a value outside the enumerators gets here, giving a null string.
    return {};
}

std::optional<RejectDestinationKind> rejectDestinationKindFromRawValue(QStringView raw)
{
    for (const RejectDestinationKind kind : allRejectDestinationKinds) {
        if (raw == rawValue(kind))
            return kind;
    }
    return std::nullopt;
}

} // namespace pq::destinations
