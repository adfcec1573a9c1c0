// Where a source's rejected photos go: removed recoverably (files to the
// Trash, library photos to Recently Deleted), or put aside (files moved into
// a folder, library photos added to an album). Stored by raw value.
#pragma once

#include <array>
#include <optional>

#include <QString>
#include <QStringView>

namespace pq::destinations {

enum class RejectDestinationKind {
    recoverableDelete,
    relocate,
};

inline constexpr std::array<RejectDestinationKind, 2> allRejectDestinationKinds{
    RejectDestinationKind::recoverableDelete,
    RejectDestinationKind::relocate,
};

// "recoverableDelete" or "relocate".
QString rawValue(RejectDestinationKind kind);
// Exactly the two raw values; nothing else (older stored values are read by
// the preferences, not here).
std::optional<RejectDestinationKind> rejectDestinationKindFromRawValue(QStringView raw);

} // namespace pq::destinations
