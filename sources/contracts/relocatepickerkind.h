// Which picker the setup sheet shows for the relocate choice. Stored by raw
// value.
#pragma once

#include <optional>

#include <QString>
#include <QStringView>

namespace pq::destinations {

enum class RelocatePickerKind {
    photosAlbum,
    localFolder,
};

// "photosAlbum" or "localFolder".
QString rawValue(RelocatePickerKind kind);
std::optional<RelocatePickerKind> relocatePickerKindFromRawValue(QStringView raw);

} // namespace pq::destinations
