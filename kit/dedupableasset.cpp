/*
 * Gives photos their canonical order, date first and then uri, and derives aspect ratio and
 * feature distance from the virtual accessors. Uris are compared in composed (NFC) form, so that
 * two spellings of one accented letter count as equal. The pairwise comparison and the list sort
 * apply the same rule, the sort with its keys gathered beforehand.
 */
#include "kit/dedupableasset.h"
#include "kit/text.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <deque>

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

namespace pq::kit {

double DedupableAsset::aspectRatio() const
{
    const auto size = pixelSize();
    if (!size)
        return 1.0;
    return size->width / size->height;
}

std::optional<double> DedupableAsset::featureDistance(const DedupableAsset& other) const
{
    // The local shared pointers keep both records alive during the comparison, even if an asset's
    // record is replaced meanwhile.
    const auto a = imageInfo();
    const auto b = other.imageInfo();
    return ImageInfo::featurePrintDistance(a.get(), b.get());
}

namespace AssetCulling {

namespace {

std::string composed(const std::string& s)
{
    // When ICU reports a failure the text is used uncomposed, so a comparison still has an answer.
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status))
        return s;
    icu::UnicodeString text = icu::UnicodeString::fromUTF8(s);
    icu::UnicodeString result = nfc->normalize(text, status);
    if (U_FAILURE(status))
        return s;
    std::string out;
    result.toUTF8String(out);
    return out;
}

} // namespace

// UTF-8 byte order is code point order; only non-ASCII text needs composing.
int compareUris(const std::string& a, const std::string& b)
{
    // ASCII is already in composed form, so two ASCII uris are compared directly and in a mixed
    // pair only the other one is normalised.
    if (isAscii(a) || isAscii(b)) {
        if (!isAscii(a) || !isAscii(b)) {
            const std::string ca = isAscii(a) ? a : composed(a);
            const std::string cb = isAscii(b) ? b : composed(b);
            return ca.compare(cb) < 0 ? -1 : (ca == cb ? 0 : 1);
        }
        const int c = a.compare(b);
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    const std::string ca = composed(a);
    const std::string cb = composed(b);
    const int c = ca.compare(cb);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

bool canonicallyBefore(const DedupableAsset& a, const DedupableAsset& b)
{
    const Date da = a.creationDate();
    const Date db = b.creationDate();
    if (da != db)
        return da < db;
    return compareUris(a.uri(), b.uri()) < 0;
}

void sortByDate(AssetList& assets)
{
    // Read every key once: the comparator would otherwise make two virtual
    // calls (and, for non-ASCII uris, a normalisation) per comparison. Keys
    // stay small (a pointer to the uri or to its composed form) so that the
    // sort moves little.
    struct Key {
        double date;
        const std::string* uri;
        std::size_t index;
    };
    std::vector<Key> keys;
    keys.reserve(assets.size());
    // A deque keeps its elements in place as it grows; a vector would move them and leave the
    // keys' uri pointers dangling.
    std::deque<std::string> composedUris; // stable addresses
    bool sorted = true;
    for (std::size_t i = 0; i < assets.size(); ++i) {
        const std::string* uri = &assets[i]->uri();
        if (!isAscii(*uri))
            uri = &composedUris.emplace_back(composed(*uri));
        keys.push_back(Key{assets[i]->creationDate().seconds, uri, i});
        // Each key is checked against the one before, so a list already in order returns without
        // sorting or moving anything.
        if (i > 0 && sorted) {
            const Key& p = keys[i - 1];
            const Key& k = keys[i];
            if (k.date < p.date || (k.date == p.date && *k.uri < *p.uri))
                sorted = false;
        }
    }
    if (sorted)
        return;
    std::stable_sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
        if (a.date != b.date)
            return a.date < b.date;
        return *a.uri < *b.uri;
    });
    AssetList result;
    result.reserve(assets.size());
    // Each index occurs once among the keys, so no reference is moved out twice.
    for (const Key& k : keys)
        result.push_back(std::move(assets[k.index]));
    assets = std::move(result);
}

AssetList sortedByDate(const AssetList& assets)
{
    AssetList copy = assets;
    sortByDate(copy);
    return copy;
}

} // namespace AssetCulling

} // namespace pq::kit
