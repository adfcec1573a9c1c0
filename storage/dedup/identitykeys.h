// Identity keys: the texts by which a photo is recognised again across
// launches and machines, a fixed prefix and a value ("local:", "cloud:",
// "path:", "relpath:", "name:", "phmeta:", "time:", "gps:"). The dedup cache
// stores primary keys; the review decisions store all keys of a photo.
//
// Weak keys ("name:", "time:", "gps:", and "phmeta:" without a file name) can
// be shared by different photos and identify a photo only when one photo
// alone carries them.
//
// A folder photo is found again under another absolute path (the same
// folder synced to another machine, or moved) by its "rootpath:" key: the
// root folder's name and the path below it, confirmed by the capture time
// and pixel size, "rootpath:Trip/day1/IMG_0001.JPG|1719835200000|4000x3000".
// Two card dumps hold DCIM/100XXXXX/IMG_0001.JPG alike, and two trips may
// both be a folder "Trip": the capture time and size tell their pictures
// apart, and a key two photos here share still identifies neither. Earlier
// versions wrote "relpath:" with the bare path below the root, which two
// roots share; such keys are still read but no longer written.
//
// Numbers in keys are written with std::to_chars: never in the user's locale.
//
// Threads: pure functions; they read the assets and change nothing.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <QString>
#include <QStringView>

#include "kit/date.h"
#include "kit/dedupableasset.h"
#include "sources/contracts/dedupasset.h"
#include "storage/dedup/identitykeymap.h"

namespace pq::storage {

// The photo library's local identifier -> cloud identifier. A local
// identifier counts as mapped only with a non-empty value.
using CloudIdentifierMap = std::unordered_map<std::string, std::string>;

// Identity key -> uri of the photo it identifies.
using IdentityKeyIndex = IdentityKeyMap<std::string>;
// Identity key -> the photo itself.
using AssetsByIdentityKey = IdentityKeyMap<sources::DedupAssetRef>;

namespace IdentityKeyPrefix {
inline constexpr std::string_view local = "local:";
inline constexpr std::string_view cloud = "cloud:";
inline constexpr std::string_view path = "path:";
// Only in stored identities of earlier versions.
inline constexpr std::string_view relativePath = "relpath:";
inline constexpr std::string_view rootPath = "rootpath:";
inline constexpr std::string_view name = "name:";
inline constexpr std::string_view photosMetadata = "phmeta:";
inline constexpr std::string_view time = "time:";
inline constexpr std::string_view location = "gps:";
} // namespace IdentityKeyPrefix

// The mapped cloud identifier, or nothing.
const std::string* mappedCloudIdentifier(const std::string& localIdentifier, const CloudIdentifierMap& cloudIdentifiers);

// "cloud:" with the cloud identifier when the uri is mapped, else "local:"
// with the uri. A folder photo's key is always "local:", like its keys.
std::string primaryIdentityKey(const kit::DedupableAsset& asset, const CloudIdentifierMap& cloudIdentifiers);
std::vector<std::string> primaryIdentityKeys(const kit::AssetList& assets, const CloudIdentifierMap& cloudIdentifiers);
std::vector<std::string> primaryIdentityKeys(const sources::DedupAssetList& assets,
                                             const CloudIdentifierMap& cloudIdentifiers);

// "local:" with the identifier, then "cloud:" when it is mapped.
std::vector<std::string> localAndCloudKeys(const std::string& localIdentifier,
                                           const CloudIdentifierMap& cloudIdentifiers);
// Every key localAndCloudKeys gives for the identifiers.
std::unordered_set<std::string> identityKeySet(const std::vector<std::string>& localIdentifiers,
                                               const CloudIdentifierMap& cloudIdentifiers);

// "phmeta:" + trimmed lower-cased file name | capture time | "%.5f,%.5f" or
// "-" | "WxH" or "-".
std::string photosMetadataKey(const std::optional<QString>& filename, kit::Date createdAt,
                              const std::optional<kit::GeoLocation>& location,
                              const std::optional<kit::PixelSize>& pixelSize);
// "rootpath:" + root folder name + "/" + path below the root | capture time
// as in "time:" | "WxH" or "-".
std::string rootPathKey(QStringView rootFolderName, QStringView relativePath, kit::Date capturedAt,
                        const std::optional<kit::PixelSize>& pixelSize);
// The parts of a "rootpath:" key; none for another text.
struct RootPathKeyParts {
    QString rootFolderName;
    QString relativePath;
    kit::Date capturedAt;
    std::optional<kit::PixelSize> pixelSize;
};
std::optional<RootPathKeyParts> parseRootPathKey(std::string_view key);
// "time:" + milliseconds since 1970, rounded half away from zero.
std::string captureTimeKey(kit::Date createdAt);
// "gps:" + "%.5f,%.5f" of latitude and longitude.
std::string locationKey(const kit::GeoLocation& location);
// Milliseconds since 1970 as the keys write them.
std::string captureTimeText(kit::Date createdAt);
// "%.5f" without the locale: a point, a minus sign for negative values
// (also for a negative zero, "-0.00000").
std::string fixedFiveDecimals(double value);

// A path as the "path:" key holds it: an initial "~" expanded, repeated and
// trailing separators and "." components removed, ".." resolved in absolute
// paths.
QString standardizedPath(const QString& path);

// All keys of one photo, in the fixed order: a folder photo "local:",
// "path:", "rootpath:", "name:" (the cloud map is not consulted); a library
// photo "local:", "cloud:", "phmeta:", "time:", "gps:", "name:"; any other
// asset localAndCloudKeys of its uri.
std::vector<std::string> identityKeys(const kit::DedupableAsset& asset, const CloudIdentifierMap& cloudIdentifiers);

// "name:", "time:", "gps:" and "phmeta:|".
bool isWeakIdentityKey(std::string_view key);

// The longest value (after its prefix) a key read from a file may carry: a
// path's length, which nothing this system writes exceeds.
inline constexpr std::size_t longestKeyValue = 4096;
// Whether a key read from a file (synced from another machine, or damaged)
// could have been written by this system: its value no longer than a path,
// and a cloud identifier without "/" (the photo library never gives one).
bool isPlausibleIdentityKey(std::string_view key);
// The same for an identifier without a prefix, such as a device's: no "/"
// and no longer than a path.
bool isPlausibleIdentifier(std::string_view identifier);

// Every key of every asset -> its uri. A strong key belongs to the last
// asset that carries it; a weak key, and a "rootpath:" key, only when exactly
// one photo carries it.
IdentityKeyIndex identityKeyIndex(const sources::DedupAssetList& assets, const CloudIdentifierMap& cloudIdentifiers);

// The entries of the key index whose uri is one of the assets', to the
// asset (the first asset with that uri).
AssetsByIdentityKey assetsByIdentityKey(const sources::DedupAssetList& assets,
                                        const CloudIdentifierMap& cloudIdentifiers);

} // namespace pq::storage
