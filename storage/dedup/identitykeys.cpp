/*
 * Builds the text keys by which a photo is recognised again, and the indexes that lead from such
 * keys back to photos. A key is a prefix and a value; appendIdentityKeys picks the set by the kind
 * of asset, for single photos and for the index alike. identityKeyIndex keeps the less certain
 * keys only while one photo alone carries them, and assetsByIdentityKey turns its URIs into
 * photos. Keys are compared as texts, so numbers, dates and letter case must be formatted the same
 * way on every run and in every locale. parseRootPathKey depends on the layout that rootPathKey
 * writes.
 */
#include "storage/dedup/identitykeys.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>

#include <QDir>

#include <unicode/ustring.h>

#include "sources/contracts/folderdedupasset.h"
#include "sources/contracts/photosdedupasset.h"

namespace pq::storage {

namespace {

std::string prefixed(std::string_view prefix, std::string_view value)
{
    std::string key;
    key.reserve(prefix.size() + value.size());
    key.append(prefix);
    key.append(value);
    return key;
}

std::string utf8(const QString& text)
{
    return text.toStdString();
}

// Appends the UTF-8 of the text: the keys of a whole library are built on
// every resolving pass, so ASCII goes without a conversion.
void appendUtf8(std::string& key, QStringView text)
{
    // Marks where the text begins, so that the first non-ASCII character can drop the ASCII part
    // already appended and have the whole text converted at once. With "a/é" after a 5-byte
    // prefix, "a/" is cut off again at 5. Converting unit by unit would break surrogate pairs.
    const std::size_t start = key.size();
    for (const QChar c : text) {
        if (c.unicode() >= 0x80) {
            key.resize(start);
            key.append(text.toUtf8().toStdString());
            return;
        }
        key.push_back(static_cast<char>(c.unicode()));
    }
}

// The prefix and the UTF-8 of the text in one string.
std::string prefixedUtf8(std::string_view prefix, const QString& text)
{
    std::string key;
    key.reserve(prefix.size() + static_cast<std::size_t>(text.size()));
    key.append(prefix);
    appendUtf8(key, text);
    return key;
}

// Lower case by the Unicode default case mapping: the same in every locale
// (no Turkish dotless i).
QString lowercased(const QString& text)
{
    if (text.isEmpty())
        return text;
    // QChar and UChar are both 16-bit UTF-16 units, so ICU can read and write the QString's
    // storage directly.
    const auto* source = reinterpret_cast<const UChar*>(text.constData());
    const auto length = static_cast<std::int32_t>(text.size());
    QString out(text.size(), Qt::Uninitialized);
    UErrorCode status = U_ZERO_ERROR;
    std::int32_t needed = u_strToLower(reinterpret_cast<UChar*>(out.data()), static_cast<std::int32_t>(out.size()),
                                       source, length, "", &status);
    // Lower case can be longer than the source: "İ" is one unit and becomes two, "i" and a
    // combining dot. ICU then reports the length it needs, and the second pass has room for it.
    // The status must be reset first, because ICU functions do nothing when handed a failure.
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        out.resize(needed);
        status = U_ZERO_ERROR;
        needed = u_strToLower(reinterpret_cast<UChar*>(out.data()), static_cast<std::int32_t>(out.size()), source,
                              length, "", &status);
    }
    // An exactly filled buffer leaves only a warning about the missing terminator, which U_FAILURE
    // does not count; QString keeps its own.
    if (U_FAILURE(status))
        return text.toLower();
    out.resize(needed);
    return out;
}

std::string integerText(long long value)
{
    // The longest value, "-9223372036854775808", takes 20 characters, so the buffer suffices.
    char buffer[24];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, error == std::errc() ? end : buffer);
}

long long captureMilliseconds(kit::Date date)
{
    // Whole milliseconds make the key's text exact: 2.0625 s is 2062.5 ms and gives 2063, and
    // -2.0625 s gives -2063.
    const double milliseconds = std::round(date.seconds * 1000.0); // halves away from zero
    // NaN and the infinities have no integer value, and casting them is undefined; they share the
    // text of second 0.
    if (!std::isfinite(milliseconds))
        return 0;
    // The limits lie just inside the range of long long, about 9.223e18, so that the cast below is
    // always defined.
    if (milliseconds >= 9.2e18)
        return 9200000000000000000LL;
    if (milliseconds <= -9.2e18)
        return -9200000000000000000LL;
    return static_cast<long long>(milliseconds);
}

std::string locationText(const kit::GeoLocation& location)
{
    // Latitude comes first. Rounding lets positions that differ only beyond the fifth decimal
    // share a text: 10.123456 and -3.5 give "10.12346,-3.50000".
    return fixedFiveDecimals(location.latitude) + "," + fixedFiveDecimals(location.longitude);
}

std::string pixelSizeText(const std::optional<kit::PixelSize>& pixelSize)
{
    // The comparisons are negated so that NaN, which is not greater than 0, ends here as well as
    // zero and negative sizes.
    if (!pixelSize || !(pixelSize->width > 0) || !(pixelSize->height > 0))
        return "-";
    // Fractions are cut, so 4032.7 by 3024 gives "4032x3024". The upper limit is applied before
    // the cast, which keeps even an infinite size within range.
    return integerText(static_cast<long long>(std::trunc(std::min(pixelSize->width, 9.2e18)))) + 'x'
           + integerText(static_cast<long long>(std::trunc(std::min(pixelSize->height, 9.2e18))));
}

// The folder the root is, as the photo's own path shows it: the path less
// as many trailing components as the relative path has. No copies: it runs
// for every folder photo of every resolving pass.
QStringView rootFolderNameOf(QStringView standardizedFilePath, QStringView relativePath)
{
    // Counts the components of the relative path; repeated slashes add none. For
    // "/home/u/Photos/2024/a.jpg" and "2024/a.jpg" the depth is 2, two cuts leave
    // "/home/u/Photos", and the name is "Photos".
    qsizetype depth = 0;
    bool inComponent = false;
    for (const QChar c : relativePath) {
        if (c == u'/')
            inComponent = false;
        else if (!inComponent) {
            inComponent = true;
            ++depth;
        }
    }
    qsizetype end = standardizedFilePath.size();
    // When the path has fewer components than the relative path, the end reaches 0 and the name
    // comes out empty.
    for (qsizetype i = 0; i < depth && end > 0; ++i) {
        const qsizetype slash = standardizedFilePath.first(end).lastIndexOf(u'/');
        end = slash < 0 ? 0 : slash;
    }
    // The result is a view into the caller's path, which must outlive it.
    const QStringView root = standardizedFilePath.first(end);
    return root.mid(root.lastIndexOf(u'/') + 1);
}

void appendFolderKeys(const sources::FolderDedupAsset& asset, std::vector<std::string>& keys)
{
    keys.push_back(prefixed(IdentityKeyPrefix::local, asset.fileReferenceURI()));
    // Declared outside the condition because rootFolderNameOf returns a view into it, which the
    // root path key below still reads.
    QString path;
    if (!asset.sourceFilePath().isEmpty()) {
        path = standardizedPath(asset.sourceFilePath());
        keys.push_back(prefixedUtf8(IdentityKeyPrefix::path, path));
    }
    // Both paths are needed, as the root's name is found by counting the relative path off the
    // full one. Nothing above the root enters this key, so it stays the same when the root folder
    // lies elsewhere.
    if (!path.isEmpty() && !asset.relativePath().isEmpty())
        keys.push_back(rootPathKey(rootFolderNameOf(path, asset.relativePath()), asset.relativePath(),
                                   asset.capturedDate(), asset.pixelSize()));
    if (!asset.fileName().isEmpty())
        keys.push_back(prefixedUtf8(IdentityKeyPrefix::name, asset.fileName()));
}

void appendPhotosKeys(const sources::PhotosDedupAsset& asset, const CloudIdentifierMap& cloudIdentifiers,
                      std::vector<std::string>& keys)
{
    const std::string& uri = asset.uri();
    keys.push_back(prefixed(IdentityKeyPrefix::local, uri));
    if (const std::string* cloud = mappedCloudIdentifier(uri, cloudIdentifiers))
        keys.push_back(prefixed(IdentityKeyPrefix::cloud, *cloud));
    const std::optional<QString> filename = asset.originalFilename();
    const kit::Date created = asset.creationDate();
    const std::optional<kit::GeoLocation> location = asset.location();
    // Added even without a filename; the name field is then empty and isWeakIdentityKey treats the
    // key as weak.
    keys.push_back(photosMetadataKey(filename, created, location, asset.pixelSize()));
    keys.push_back(captureTimeKey(created));
    if (location)
        keys.push_back(locationKey(*location));
    if (filename && !filename->isEmpty())
        keys.push_back(prefixedUtf8(IdentityKeyPrefix::name, *filename));
}

// Whether standardizedPath would give the path back unchanged: no "~" to
// expand, no empty or "." component, and no ".." in an absolute path.
bool isStandardizedPath(const QString& path)
{
    // A no is allowed for a path that needs no change, such as "~x/a": it only costs the longer
    // way through standardizedPath. A wrong yes would give two spellings of one path different
    // keys.
    if (path.isEmpty() || path.startsWith(u'~'))
        return false;
    const bool absolute = path.startsWith(u'/');
    const qsizetype length = path.size();
    qsizetype start = absolute ? 1 : 0;
    if (start == length)
        return false;
    // Running up to and including the length makes a trailing slash show as an empty component: in
    // "/a/" the last start is 3, equal to the length, and the part has length 0.
    while (start <= length) {
        qsizetype end = path.indexOf(u'/', start);
        if (end < 0)
            end = length;
        const qsizetype partLength = end - start;
        if (partLength == 0)
            return false;
        if (path[start] == u'.') {
            if (partLength == 1)
                return false;
            if (partLength == 2 && path[start + 1] == u'.' && absolute)
                return false;
        }
        start = end + 1;
    }
    return true;
}

// Expects an empty list: the last branch assigns to it instead of appending. identityKeys passes a
// new one, and identityKeyIndex clears its own before each photo.
void appendIdentityKeys(const kit::DedupableAsset& asset, const CloudIdentifierMap& cloudIdentifiers,
                        std::vector<std::string>& keys)
{
    if (const auto* folder = dynamic_cast<const sources::FolderDedupAsset*>(&asset))
        appendFolderKeys(*folder, keys);
    else if (const auto* photo = dynamic_cast<const sources::PhotosDedupAsset*>(&asset))
        appendPhotosKeys(*photo, cloudIdentifiers, keys);
    else
        keys = localAndCloudKeys(asset.uri(), cloudIdentifiers);
}

} // namespace

// An empty identifier counts as none, so no key is built from a bare prefix. The pointer leads
// into the map and holds only as long as that entry does.
const std::string* mappedCloudIdentifier(const std::string& localIdentifier, const CloudIdentifierMap& cloudIdentifiers)
{
    const auto it = cloudIdentifiers.find(localIdentifier);
    if (it == cloudIdentifiers.end() || it->second.empty())
        return nullptr;
    return &it->second;
}

// The result changes from the local to the cloud key once the map gains an identifier for the
// photo; identityKeys lists both.
std::string primaryIdentityKey(const kit::DedupableAsset& asset, const CloudIdentifierMap& cloudIdentifiers)
{
    const std::string& uri = asset.uri();
    // A folder photo has no "cloud:" key to be found by, whatever the map
    // holds: its primary key must be one of its keys.
    if (!dynamic_cast<const sources::FolderDedupAsset*>(&asset)) {
        if (const std::string* cloud = mappedCloudIdentifier(uri, cloudIdentifiers))
            return prefixed(IdentityKeyPrefix::cloud, *cloud);
    }
    return prefixed(IdentityKeyPrefix::local, uri);
}

// The key at each position belongs to the asset at that position; duplicates are kept.
std::vector<std::string> primaryIdentityKeys(const kit::AssetList& assets, const CloudIdentifierMap& cloudIdentifiers)
{
    std::vector<std::string> keys;
    keys.reserve(assets.size());
    for (const auto& asset : assets)
        keys.push_back(primaryIdentityKey(*asset, cloudIdentifiers));
    return keys;
}

std::vector<std::string> primaryIdentityKeys(const sources::DedupAssetList& assets,
                                             const CloudIdentifierMap& cloudIdentifiers)
{
    std::vector<std::string> keys;
    keys.reserve(assets.size());
    for (const auto& asset : assets)
        keys.push_back(primaryIdentityKey(*asset, cloudIdentifiers));
    return keys;
}

std::vector<std::string> localAndCloudKeys(const std::string& localIdentifier,
                                           const CloudIdentifierMap& cloudIdentifiers)
{
    std::vector<std::string> keys{prefixed(IdentityKeyPrefix::local, localIdentifier)};
    if (const std::string* cloud = mappedCloudIdentifier(localIdentifier, cloudIdentifiers))
        keys.push_back(prefixed(IdentityKeyPrefix::cloud, *cloud));
    return keys;
}

std::unordered_set<std::string> identityKeySet(const std::vector<std::string>& localIdentifiers,
                                               const CloudIdentifierMap& cloudIdentifiers)
{
    std::unordered_set<std::string> keys;
    // localAndCloudKeys gives at most two keys for an identifier.
    keys.reserve(localIdentifiers.size() * 2);
    for (const auto& identifier : localIdentifiers) {
        for (auto& key : localAndCloudKeys(identifier, cloudIdentifiers))
            keys.insert(std::move(key));
    }
    return keys;
}

std::string fixedFiveDecimals(double value)
{
    char buffer[400]; // room for the largest double in fixed notation
    // std::to_chars ignores the locale, so the separator is a point everywhere: 10.5 gives
    // "10.50000".
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 5);
    return std::string(buffer, error == std::errc() ? end : buffer);
}

std::string captureTimeText(kit::Date createdAt)
{
    return integerText(captureMilliseconds(createdAt));
}

// After the prefix come name, time, location and size, parted by bars: " IMG_1.JPG " at 12.5 s
// without a location, 4032 by 3024, gives "img_1.jpg|12500|-|4032x3024". Trimming and lower case
// let names match that differ only in these.
std::string photosMetadataKey(const std::optional<QString>& filename, kit::Date createdAt,
                              const std::optional<kit::GeoLocation>& location,
                              const std::optional<kit::PixelSize>& pixelSize)
{
    std::string key(IdentityKeyPrefix::photosMetadata);
    if (filename)
        key += utf8(lowercased(filename->trimmed()));
    key += '|';
    key += captureTimeText(createdAt);
    key += '|';
    key += location ? locationText(*location) : std::string("-");
    key += '|';
    key += pixelSizeText(pixelSize);
    return key;
}

// After the prefix the layout is "Photos/2024/a.jpg|12500|4032x3024", with letter case kept.
// parseRootPathKey takes it apart by position, so the two must change together.
std::string rootPathKey(QStringView rootFolderName, QStringView relativePath, kit::Date capturedAt,
                        const std::optional<kit::PixelSize>& pixelSize)
{
    std::string key(IdentityKeyPrefix::rootPath);
    key.reserve(key.size() + static_cast<std::size_t>(rootFolderName.size() + relativePath.size()) + 32);
    appendUtf8(key, rootFolderName);
    key += '/';
    appendUtf8(key, relativePath);
    key += '|';
    key += captureTimeText(capturedAt);
    key += '|';
    key += pixelSizeText(pixelSize);
    return key;
}

std::optional<RootPathKeyParts> parseRootPathKey(std::string_view key)
{
    if (!key.starts_with(IdentityKeyPrefix::rootPath))
        return std::nullopt;
    key.remove_prefix(IdentityKeyPrefix::rootPath.size());
    // The path may hold "|" itself; the last two fields never do.
    const auto sizeBar = key.rfind('|');
    // A bar at 0 is refused because sizeBar - 1 would wrap round to npos, and the next search
    // would find the same bar again.
    if (sizeBar == std::string_view::npos || sizeBar == 0)
        return std::nullopt;
    // Searching from the end keeps bars in file names whole: "Photos/a|b.jpg|12500|-" splits into
    // "Photos/a|b.jpg", "12500" and "-".
    const auto timeBar = key.rfind('|', sizeBar - 1);
    if (timeBar == std::string_view::npos)
        return std::nullopt;
    const std::string_view path = key.substr(0, timeBar);
    const std::string_view time = key.substr(timeBar + 1, sizeBar - timeBar - 1);
    const std::string_view size = key.substr(sizeBar + 1);
    long long milliseconds = 0;
    const auto [timeEnd, timeError] = std::from_chars(time.data(), time.data() + time.size(), milliseconds);
    const auto slash = path.find('/');
    // The time must be a number to its last character. The first slash ends the root's name, which
    // is a single component and holds none itself.
    if (timeError != std::errc() || timeEnd != time.data() + time.size() || slash == std::string_view::npos)
        return std::nullopt;
    RootPathKeyParts parts;
    parts.rootFolderName = QString::fromUtf8(path.data(), qsizetype(slash));
    parts.relativePath = QString::fromUtf8(path.data() + slash + 1, qsizetype(path.size() - slash - 1));
    parts.capturedAt = kit::Date{double(milliseconds) / 1000.0};
    // A size of "-", or one that does not parse fully, only leaves pixelSize empty; the rest of
    // the key is still returned.
    if (const auto x = size.find('x'); x != std::string_view::npos) {
        long long width = 0;
        long long height = 0;
        const auto [widthEnd, widthError] = std::from_chars(size.data(), size.data() + x, width);
        const auto [heightEnd, heightError] = std::from_chars(size.data() + x + 1, size.data() + size.size(), height);
        if (widthError == std::errc() && heightError == std::errc() && widthEnd == size.data() + x
            && heightEnd == size.data() + size.size())
            parts.pixelSize = kit::PixelSize{double(width), double(height)};
    }
    return parts;
}

std::string captureTimeKey(kit::Date createdAt)
{
    return prefixed(IdentityKeyPrefix::time, captureTimeText(createdAt));
}

std::string locationKey(const kit::GeoLocation& location)
{
    return prefixed(IdentityKeyPrefix::location, locationText(location));
}

// Works on the text alone and does not ask the file system, so links are not resolved and the path
// need not exist.
QString standardizedPath(const QString& path)
{
    if (path.isEmpty() || isStandardizedPath(path))
        return path;
    QString expanded = path;
    // Only "~" by itself or before a slash means the home folder; "~x/a" keeps its tilde.
    if (expanded == u"~" || expanded.startsWith(u"~/"))
        expanded = QDir::homePath() + expanded.mid(1);
    const bool absolute = expanded.startsWith(u'/');
    QStringList parts;
    for (const QString& part : expanded.split(u'/', Qt::SkipEmptyParts)) {
        if (part == u".")
            continue;
        // "/a/./b//../c" becomes "/a/c", and ".." at the root is dropped, so "/../a" becomes "/a".
        // In a relative path ".." stays, since what it would cancel may lie before the path's
        // start.
        if (part == u".." && absolute) {
            if (!parts.isEmpty())
                parts.removeLast();
            continue;
        }
        parts.push_back(part);
    }
    const QString joined = parts.join(u'/');
    if (absolute)
        return u'/' + joined;
    return joined.isEmpty() ? QStringLiteral(".") : joined;
}

std::vector<std::string> identityKeys(const kit::DedupableAsset& asset, const CloudIdentifierMap& cloudIdentifiers)
{
    std::vector<std::string> keys;
    // Six is the most a Photos asset gets: local, cloud, metadata, time, location and name.
    keys.reserve(6);
    appendIdentityKeys(asset, cloudIdentifiers, keys);
    return keys;
}

// These keys can fit several different photos. The last test catches a metadata key with an empty
// name field, which is left with time, location and size only.
bool isWeakIdentityKey(std::string_view key)
{
    return key.starts_with(IdentityKeyPrefix::name) || key.starts_with(IdentityKeyPrefix::time)
           || key.starts_with(IdentityKeyPrefix::location) || key.starts_with("phmeta:|");
}

IdentityKeyIndex identityKeyIndex(const sources::DedupAssetList& assets, const CloudIdentifierMap& cloudIdentifiers)
{
    IdentityKeyIndex index;
    index.reserve(assets.size() * 4);
    // A key that counts only when one photo alone carries it goes in with
    // the first photo that carries it, and out again once a different photo
    // turns out to carry it too. Strong keys and these never share a text.
    std::vector<std::string> shared;
    std::vector<std::string> keys;
    keys.reserve(8);
    for (const auto& asset : assets) {
        const std::string& uri = asset->uri();
        keys.clear();
        appendIdentityKeys(*asset, cloudIdentifiers, keys);
        for (std::string& key : keys) {
            // A strong key is taken at once, and the last photo carrying it wins. Weak and root
            // path keys go through the uniqueness check below.
            if (!isWeakIdentityKey(key) && !key.starts_with(IdentityKeyPrefix::rootPath)) {
                index.assign(key, uri);
                continue;
            }
            const auto [first, inserted] = index.tryEmplace(key, std::string(uri));
            // The same photo listed twice does not count as sharing, so its URI is compared before
            // the key is given up.
            if (!inserted && !kit::textsEqual(*first, uri))
                shared.push_back(std::move(key));
        }
    }
    // Erasing waits until all photos are through. If a key of photos A, B and C went at B, C would
    // insert it again as if it were the first. Here such a key is in the list twice.
    for (const auto& key : shared)
        index.erase(key);
    return index;
}

AssetsByIdentityKey assetsByIdentityKey(const sources::DedupAssetList& assets,
                                        const CloudIdentifierMap& cloudIdentifiers)
{
    std::unordered_map<std::string, sources::DedupAssetRef> byUri;
    byUri.reserve(assets.size());
    // Composed text lets differently encoded spellings of one URI meet, as in the lookup below.
    // When a URI occurs twice, the first photo stays.
    for (const auto& asset : assets)
        byUri.try_emplace(kit::composedText(asset->uri()), asset);
    const IdentityKeyIndex index = identityKeyIndex(assets, cloudIdentifiers);
    AssetsByIdentityKey result;
    result.reserve(index.size());
    for (const auto& [key, uri] : index) {
        const auto it = byUri.find(kit::composedText(uri));
        if (it != byUri.end())
            result.assign(key, it->second);
    }
    return result;
}

bool isPlausibleIdentityKey(std::string_view key)
{
    const auto colon = key.find(':');
    // Only what follows the first colon is measured, in bytes; a key without a colon is measured
    // whole.
    const std::string_view value = colon == std::string_view::npos ? key : key.substr(colon + 1);
    if (value.size() > longestKeyValue)
        return false;
    // The slash rules out cloud keys only, because path and root path keys contain slashes by
    // nature.
    return !key.starts_with(IdentityKeyPrefix::cloud) || value.find('/') == std::string_view::npos;
}

// Takes a bare identifier without a prefix, so the slash is refused in every case.
bool isPlausibleIdentifier(std::string_view identifier)
{
    return identifier.size() <= longestKeyValue && identifier.find('/') == std::string_view::npos;
}

} // namespace pq::storage
