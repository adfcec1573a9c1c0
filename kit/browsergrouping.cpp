/*
 * Splits a list of assets into titled groups with ids along an axis such as year, map cell, city,
 * camera or event, and looks up the table rows that describe those axes. A partition finds its
 * row, sorts the assets by date, files them into keyed buckets (or event clusters) and turns each
 * bucket into a group, newest end date first. The single-asset bucket functions build their ids
 * from the same key helpers as the partitions, so an asset's bucket id matches the id of its
 * group; change both sides together. Shared state is a per-thread cache of date formatters and
 * titles, and a mutex-guarded list of rows added at run time beside the fixed table.
 */
#include "kit/browsergrouping.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <list>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <unordered_map>

#include <nlohmann/json.hpp>
#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include "kit/calendar.h"
#include "kit/text.h"

namespace pq::kit {

namespace {

using AssetPointers = std::vector<const DedupableAsset*>;

// Side of a map cell in degrees. Multiples of 0.25 need at most two decimals, so the "%.2f" form
// in the key loses nothing.
constexpr double kLocationGrid = 0.25;
constexpr std::string_view kNoLocationTitle = "No location";
constexpr std::string_view kUnknownCameraTitle = "Unknown camera";
// Stands in for a missing model and serves as both the bucket key and the marker cameraTitle()
// tests for.
constexpr std::string_view kUnknownModel = "unknown";
constexpr std::string_view kEnDashSeparator = " \u2013 ";
constexpr std::string_view kEmptySignatureEntry = "\u2205";

// ---- Texts ---------------------------------------------------------------

// Trimmed of Unicode white space and line breaks at both ends; nothing when
// missing or empty after trimming.
std::optional<std::string> cleaned(const std::optional<std::string>& text)
{
    if (!text)
        return std::nullopt;
    // The ICU macros below work on int32_t offsets, hence the narrowed length.
    const char* s = text->data();
    const auto length = static_cast<int32_t>(text->size());
    int32_t begin = 0;
    while (begin < length) {
        // The macro advances `next`, not `begin`, so a character that turns out to be text is not
        // skipped.
        int32_t next = begin;
        UChar32 c;
        U8_NEXT(s, next, length, c);
        // A negative code point means malformed UTF-8; it counts as text and ends the trimming, so
        // broken bytes are kept as they are.
        if (c < 0 || !u_isUWhiteSpace(c))
            break;
        begin = next;
    }
    int32_t end = length;
    while (end > begin) {
        // The same walk from the back; U8_PREV is bounded by `begin`, so it cannot step into what
        // was already trimmed.
        int32_t previous = end;
        UChar32 c;
        U8_PREV(s, begin, previous, c);
        if (c < 0 || !u_isUWhiteSpace(c))
            break;
        end = previous;
    }
    if (begin >= end)
        return std::nullopt;
    if (begin == 0 && end == length)
        return text;
    return std::string(s + begin, s + end);
}

// Locale-independent lower case: keys are stored and must not change with the
// user's language (a Turkish locale would otherwise lower "I" to a dotless i).
std::string lowercased(std::string_view text)
{
    // Plain ASCII needs no round trip through UTF-16, and gives the same result as the root-locale
    // path below.
    if (isAscii(text)) {
        std::string out(text);
        for (char& c : out)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        return out;
    }
    icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    u.toLower(icu::Locale::getRoot());
    std::string out;
    u.toUTF8String(out);
    return out;
}

// printf's "%0<width>d" without going through a locale.
void appendPadded(std::string& out, long long value, int width)
{
    char digits[24];
    // Negating in unsigned arithmetic is defined even for the smallest long long, whose magnitude
    // does not fit the signed type.
    const unsigned long long magnitude =
        value < 0 ? 0ULL - static_cast<unsigned long long>(value) : static_cast<unsigned long long>(value);
    const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, magnitude);
    (void)ec;
    const int count = static_cast<int>(end - digits);
    // The sign takes one place of the width, as in printf: -5 at width 4 becomes "-005".
    if (value < 0) {
        out += '-';
        --width;
    }
    if (count < width)
        out.append(static_cast<size_t>(width - count), '0');
    out.append(digits, end);
}

void appendDecimal(std::string& out, long long value)
{
    // The longest value is 19 digits and a sign, so to_chars cannot run out of room.
    char buffer[24];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    (void)ec;
    out.append(buffer, end);
}

// printf's "%.2f" in the C locale; keeps the sign of negative zero.
void appendFixed2(std::string& out, double value)
{
    char buffer[400]; // room for the largest double written out in full
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 2);
    (void)ec;
    out.append(buffer, end);
}

// ---- Date formatters -------------------------------------------------------

enum class DateStyle { medium, year, monthYear };

// Formatters in the user's locale, calendar and time zone, one set per thread:
// creating one costs far more than a partition's other work per group.
struct ThreadFormatters {
    // The calendar::generation() value the cached formatters and titles were made under.
    unsigned generation = 0;
    std::unique_ptr<icu::DateFormat> formatters[3];
    // Titles of the date buckets by calendar day: formatting costs as much as
    // the rest of a bucket, and a library has few distinct days.
    std::unordered_map<std::uint64_t, std::string> bucketTitles[3];
    // Lunisolar calendars repeat a month number in a leap month, so the day's
    // numbers do not name the day there.
    std::optional<bool> titlesMemoizable;

    // Drops everything cached once calendar::generation() has moved on; get() then rebuilds
    // formatters on demand. It has to run before any cached entry is read.
    void refresh()
    {
        const unsigned current = calendar::generation();
        if (generation == current)
            return;
        for (auto& f : formatters)
            f.reset();
        for (auto& titles : bucketTitles)
            titles.clear();
        titlesMemoizable.reset();
        generation = current;
    }

    // Decided once per generation from the calendar of the medium formatter. That get() call may
    // itself refresh and clear the flag, which is harmless because the flag is assigned
    // afterwards.
    bool memoizable()
    {
        if (!titlesMemoizable) {
            const icu::DateFormat* formatter = get(DateStyle::medium);
            const char* type = formatter ? formatter->getCalendar()->getType() : "";
            titlesMemoizable = std::strcmp(type, "chinese") != 0 && std::strcmp(type, "dangi") != 0;
        }
        return *titlesMemoizable;
    }

    // Returns the cached formatter, made on first use, or null when ICU could not make one. The
    // slot keeps ownership, so the pointer must not be held across a later call that may refresh.
    icu::DateFormat* get(DateStyle style)
    {
        refresh();
        // The enum value is the array index: a new DateStyle needs larger arrays here and in
        // bucketTitles.
        auto& slot = formatters[static_cast<int>(style)];
        if (!slot) {
            const icu::Locale& locale = icu::Locale::getDefault();
            UErrorCode status = U_ZERO_ERROR;
            switch (style) {
            case DateStyle::medium:
                // This factory reports failure by returning null and leaves `status` alone; the
                // constructors below report through `status`.
                slot.reset(icu::DateFormat::createDateInstance(icu::DateFormat::kMedium, locale));
                break;
            case DateStyle::year:
                slot = std::make_unique<icu::SimpleDateFormat>(icu::UnicodeString(u"yyyy"), locale, status);
                break;
            case DateStyle::monthYear:
                slot = std::make_unique<icu::SimpleDateFormat>(icu::UnicodeString(u"MMMM yyyy"), locale, status);
                break;
            }
            // A formatter built with an error is unusable. With the slot empty, the next call
            // tries again.
            if (U_FAILURE(status))
                slot.reset();
        }
        return slot.get();
    }
};

// One set per thread means no locking; each thread notices a new generation at its own next call.
thread_local ThreadFormatters t_formatters;

// Falls back to the ISO 8601 text when there is no formatter, so a title is still produced.
std::string formatDate(Date date, DateStyle style)
{
    icu::DateFormat* formatter = t_formatters.get(style);
    if (!formatter)
        return date.toIso8601();
    icu::UnicodeString text;
    // ICU counts in milliseconds, Date in seconds.
    formatter->format(date.seconds * 1000.0, text);
    std::string out;
    text.toUTF8String(out);
    return out;
}

// The title of a date bucket: it depends on the calendar day alone (on the
// month or the year alone for the coarser styles).
std::string bucketTitle(Date date, const calendar::DayComponents& c, DateStyle style)
{
    // memoizable() does not refresh once its flag is set, so without this call a title from the
    // previous generation could be returned.
    t_formatters.refresh();
    if (!t_formatters.memoizable())
        return formatDate(date, style);
    auto& titles = t_formatters.bucketTitles[static_cast<int>(style)];
    // Packs year, era, month and day into 32, 16, 8 and 8 bits. For 15 March 2024 in era 1 at
    // medium style the upper half is 2024 and the lower half 0x0001030F. Parts the style does not
    // show are zero, so all days of a month share one monthYear entry.
    const std::uint64_t key = (static_cast<std::uint64_t>(static_cast<std::uint32_t>(c.year)) << 32)
        | (static_cast<std::uint64_t>(c.era & 0xffff) << 16)
        | (static_cast<std::uint64_t>(style == DateStyle::year ? 0 : c.month & 0xff) << 8)
        | static_cast<std::uint64_t>(style == DateStyle::medium ? c.day & 0xff : 0);
    if (const auto it = titles.find(key); it != titles.end())
        return it->second;
    // Bounds the memory of a long-lived thread: the whole map is dropped and refilled rather than
    // evicting single entries.
    if (titles.size() >= 20000)
        titles.clear();
    std::string title = formatDate(date, style);
    titles.emplace(key, title);
    return title;
}

// The titles are compared as text, so two times on one day give "Mar 3, 2024" and not a span;
// different days give "Mar 3, 2024 – Mar 5, 2024" in US English.
std::string dateSpanTitle(Date start, Date end)
{
    std::string first = bucketTitle(start, calendar::components(start), DateStyle::medium);
    std::string last = bucketTitle(end, calendar::components(end), DateStyle::medium);
    if (first == last)
        return first;
    first += kEnDashSeparator;
    first += last;
    return first;
}

// ---- Keys and titles -----------------------------------------------------

std::string dateKey(BrowserRegroupAxis axis, const calendar::DayComponents& c)
{
    // The year axis gives "2024" unpadded, the day axis "2024-03-05", and every other axis the
    // month form "2024-03". Padding applies only to the last two: year 987 is "987" by year but
    // "0987-03" by month.
    std::string key;
    key.reserve(10);
    if (axis == BrowserRegroupAxis::year) {
        appendDecimal(key, c.year);
        return key;
    }
    appendPadded(key, c.year, 4);
    key += '-';
    appendPadded(key, c.month, 2);
    if (axis == BrowserRegroupAxis::day) {
        key += '-';
        appendPadded(key, c.day, 2);
    }
    return key;
}

// The default covers the day axis.
DateStyle dateStyle(BrowserRegroupAxis axis)
{
    switch (axis) {
    case BrowserRegroupAxis::year:
        return DateStyle::year;
    case BrowserRegroupAxis::month:
        return DateStyle::monthYear;
    default:
        return DateStyle::medium;
    }
}

// Snaps the coordinates to the nearest grid point, so a cell reaches 0.125 degrees to each side of
// it. For 48.86, 2.35 the quotients 195.44 and 9.4 round to 195 and 9, giving "loc:48.75,2.25".
std::string locationKey(const DedupableAsset& asset)
{
    if (const auto location = asset.location()) {
        const double latitude = kLocationGrid * std::round(location->latitude / kLocationGrid);
        const double longitude = kLocationGrid * std::round(location->longitude / kLocationGrid);
        std::string key = "loc:";
        appendFixed2(key, latitude);
        key += ',';
        appendFixed2(key, longitude);
        return key;
    }
    // Only reached without coordinates: a screenshot that has a location is filed by its cell like
    // any other photo.
    if (asset.isScreenshot())
        return std::string(BrowserAxisBucket::screenshotsLocationKey);
    return "loc:none";
}

// The first member with a city or a country names the cell.
std::string locationTitle(const std::string& key, const AssetPointers& members)
{
    // The two fixed keys have fixed titles, whatever place names their members carry.
    if (key == "loc:none")
        return std::string(kNoLocationTitle);
    if (key == BrowserAxisBucket::screenshotsLocationKey)
        return std::string(BrowserAxisBucket::screenshotsTitle);
    // In a partition the members come in date order, so the earliest one with a name decides. A
    // city and country are taken from the same member, never combined from two.
    for (const DedupableAsset* asset : members) {
        auto city = cleaned(asset->locationCity());
        auto country = cleaned(asset->locationCountry());
        if (city && country)
            return *city + ", " + *country;
        if (city)
            return std::move(*city);
        if (country)
            return std::move(*country);
    }
    return std::string(BrowserAxisBucket::unnamedLocationTitle);
}

// Country and city buckets: the key first, the title only when a key opens.
struct PlaceNames {
    // Whether the asset has coordinates; without them the names are not read at all, even if the
    // asset has some.
    bool located = false;
    // Filled in only for an asset without coordinates.
    bool screenshot = false;
    // Empty when missing or blank, and also when the caller did not ask for the city.
    std::optional<std::string> city;
    std::optional<std::string> country;
};

// `needsCity` saves the trimming for the country axis. Names read without it must not go to
// cityKey() or cityTitle(), which would take the city as missing.
PlaceNames placeNames(const DedupableAsset& asset, bool needsCity)
{
    PlaceNames names;
    names.located = asset.location().has_value();
    if (!names.located) {
        names.screenshot = asset.isScreenshot();
        return names;
    }
    if (needsCity)
        names.city = cleaned(asset.locationCity());
    names.country = cleaned(asset.locationCountry());
    return names;
}

// Lower-casing puts "France" and "FRANCE" in one bucket; the title keeps the spelling of the asset
// that opened it. countryTitle() must branch on the same cases.
std::string countryKey(const PlaceNames& n)
{
    if (!n.located)
        return n.screenshot ? "country:screenshots" : "country:none";
    if (!n.country)
        return "country:unknown";
    return "country:" + lowercased(*n.country);
}

std::string countryTitle(const PlaceNames& n)
{
    if (!n.located)
        return std::string(n.screenshot ? BrowserAxisBucket::screenshotsTitle : kNoLocationTitle);
    if (!n.country)
        return std::string(BrowserAxisBucket::unnamedLocationTitle);
    return *n.country;
}

// The bar stays even when one name is missing, which keeps the cases apart: "city:paris|france",
// "city:paris|" and "city:|france" are three buckets.
std::string cityKey(const PlaceNames& n)
{
    if (!n.located)
        return n.screenshot ? "city:screenshots" : "city:none";
    if (n.city && n.country)
        return "city:" + lowercased(*n.city) + "|" + lowercased(*n.country);
    if (n.city)
        return "city:" + lowercased(*n.city) + "|";
    if (n.country)
        return "city:|" + lowercased(*n.country);
    return "city:unknown";
}

// Goes through the same cases as cityKey(), so each kind of key gets the matching kind of title.
std::string cityTitle(const PlaceNames& n)
{
    if (!n.located)
        return std::string(n.screenshot ? BrowserAxisBucket::screenshotsTitle : kNoLocationTitle);
    if (n.city && n.country)
        return *n.city + ", " + *n.country;
    if (n.city)
        return *n.city;
    if (n.country)
        return *n.country;
    return std::string(BrowserAxisBucket::unnamedLocationTitle);
}

std::string cameraModelOf(const DedupableAsset& asset)
{
    auto model = cleaned(asset.cameraModel());
    return model ? std::move(*model) : std::string(kUnknownModel);
}

std::string cameraTitle(const std::string& model)
{
    return model == kUnknownModel ? std::string(kUnknownCameraTitle) : model;
}

// ---- Groups --------------------------------------------------------------

// Members already in date order.
BrowserAssetGroup groupFromSorted(const AssetPointers& members, std::optional<std::string> title,
                                  std::optional<std::string> id)
{
    // The order of steps matters: the id is made from the finished member list, and the default
    // title from the dates set just before it.
    BrowserAssetGroup group;
    std::vector<std::string> uris;
    uris.reserve(members.size());
    for (const DedupableAsset* asset : members)
        uris.push_back(asset->uri());
    group.memberAssetURIs = std::move(uris);
    // Reads the group's own list because `uris` has been moved from.
    group.id = id ? std::move(*id) : BrowserAssetGroup::uriListSignature(group.memberAssetURIs);
    // Relies on ascending date order: the first member is the oldest and the last the newest. With
    // no members both dates are the epoch.
    group.startDate = members.empty() ? Date::epoch() : members.front()->creationDate();
    group.endDate = members.empty() ? group.startDate : members.back()->creationDate();
    group.title = title ? std::move(*title) : dateSpanTitle(group.startDate, group.endDate);
    // Up to three covers taken from the end, newest first: members a, b, c, d give d, c, b.
    const size_t covers = std::min<size_t>(3, group.memberAssetURIs.size());
    group.coverAssetURIs.assign(group.memberAssetURIs.rbegin(), group.memberAssetURIs.rbegin() + covers);
    return group;
}

// Borrowed pointers: the assets must be kept alive by their list while the result is in use.
AssetPointers pointers(const AssetList& assets)
{
    AssetPointers out;
    out.reserve(assets.size());
    for (const AssetRef& asset : assets)
        out.push_back(asset.get());
    return out;
}

// Files assets under keys, keeping the keys in the order first met.
struct KeyedBuckets {
    // Keys, titles and members are parallel: one position describes one bucket, and `index` maps a
    // key to that position.
    std::vector<std::string> keys;
    std::vector<std::string> titles;
    std::vector<AssetPointers> members;
    std::unordered_map<std::string, size_t> index;

    // The bucket of the key; `opened` tells whether it is new.
    size_t file(std::string key, const DedupableAsset* asset, bool& opened)
    {
        // keys.size() is the position a new bucket is about to take; for a known key it is ignored
        // and the stored position stands.
        auto [it, inserted] = index.try_emplace(std::move(key), keys.size());
        opened = inserted;
        if (inserted) {
            // Copied back from the map, since `key` was moved into it.
            keys.push_back(it->first);
            titles.emplace_back();
            members.emplace_back();
        }
        members[it->second].push_back(asset);
        return it->second;
    }
};

// Moves the titles out, so a set of buckets can be turned into groups only once. The title is
// always passed on, even when empty, so the date-span default never applies here.
std::vector<BrowserAssetGroup> groupsOf(KeyedBuckets& buckets, std::string_view idPrefix)
{
    std::vector<BrowserAssetGroup> groups;
    groups.reserve(buckets.keys.size());
    for (size_t i = 0; i < buckets.keys.size(); ++i) {
        if (buckets.members[i].empty())
            continue;
        std::string id(idPrefix);
        id += buckets.keys[i];
        groups.push_back(groupFromSorted(buckets.members[i], std::move(buckets.titles[i]), std::move(id)));
    }
    return groups;
}

std::vector<BrowserAssetGroup> partitionByDate(const AssetList& sorted, BrowserRegroupAxis axis)
{
    KeyedBuckets buckets;
    const DateStyle style = dateStyle(axis);
    // Neighbours in date order mostly share a key: skip the hash lookup then.
    std::optional<calendar::DayComponents> previous;
    size_t previousBucket = 0;
    for (const AssetRef& asset : sorted) {
        const Date date = asset->creationDate();
        calendar::DayComponents c = calendar::components(date);
        // Clears the parts that dateKey() leaves out for this axis, so that equal components mean
        // equal keys: 5 and 9 March compare equal on the month axis and take the shortcut below.
        c.era = 0;
        if (axis != BrowserRegroupAxis::day)
            c.day = 0;
        if (axis == BrowserRegroupAxis::year)
            c.month = 0;
        if (previous && *previous == c) {
            buckets.members[previousBucket].push_back(asset.get());
            continue;
        }
        bool opened = false;
        // A change of components still goes through the map, so a key met earlier returns to its
        // old bucket instead of opening a second one.
        previousBucket = buckets.file(dateKey(axis, c), asset.get(), opened);
        previous = c;
        if (opened)
            buckets.titles[previousBucket] = formatDate(date, style);
    }
    // The prefix is dereferenced unchecked: the rows of the year, month and day axes must have
    // one.
    return groupsOf(buckets, *keyPrefix(axis));
}

std::vector<BrowserAssetGroup> partitionByLocation(const AssetList& sorted)
{
    KeyedBuckets buckets;
    bool opened = false;
    for (const AssetRef& asset : sorted)
        buckets.file(locationKey(*asset), asset.get(), opened);
    // Titles wait until all assets are filed, because the first member with a place name may come
    // late in the cell.
    for (size_t i = 0; i < buckets.keys.size(); ++i)
        buckets.titles[i] = locationTitle(buckets.keys[i], buckets.members[i]);
    // The location key carries its prefix already.
    return groupsOf(buckets, "");
}

std::vector<BrowserAssetGroup> partitionByPlace(const AssetList& sorted, BrowserRegroupAxis axis)
{
    const bool byCity = axis == BrowserRegroupAxis::city;
    KeyedBuckets buckets;
    for (const AssetRef& asset : sorted) {
        const PlaceNames names = placeNames(*asset, byCity);
        bool opened = false;
        // Assets sharing a key differ at most in the letter case of their names, so the one that
        // opens the bucket can supply the title at once.
        const size_t bucket = buckets.file(byCity ? cityKey(names) : countryKey(names), asset.get(), opened);
        if (opened)
            buckets.titles[bucket] = byCity ? cityTitle(names) : countryTitle(names);
    }
    return groupsOf(buckets, "");
}

std::vector<BrowserAssetGroup> partitionByCamera(const AssetList& sorted)
{
    KeyedBuckets buckets;
    for (const AssetRef& asset : sorted) {
        std::string model = cameraModelOf(*asset);
        bool opened = false;
        // Models differing only in case share a bucket, titled with the first spelling met. Assets
        // without a model gather under "cam:unknown".
        const size_t bucket = buckets.file(lowercased(model), asset.get(), opened);
        if (opened)
            buckets.titles[bucket] = cameraTitle(model);
    }
    return groupsOf(buckets, "cam:");
}

std::vector<BrowserAssetGroup> partitionByEvents(const AssetList& sorted, const EventClusterOptions& options)
{
    const AssetClusterNode root = AssetClusterNode::build(sorted, options);
    std::vector<const AssetClusterNode*> nodes;
    // A tree that was not split has no children; the root itself is then the single event.
    if (root.children().empty())
        nodes.push_back(&root);
    for (const AssetClusterNode& child : root.children())
        nodes.push_back(&child);
    std::vector<BrowserAssetGroup> groups;
    groups.reserve(nodes.size());
    for (const AssetClusterNode* node : nodes) {
        // A group without members would carry epoch dates and no covers.
        if (node->assets().empty())
            continue;
        // Sorted again because groupFromSorted() takes its dates and covers from the ends of the
        // list. With neither title nor id given, an event is titled by its date span and
        // identified by its URI signature.
        groups.push_back(groupFromSorted(pointers(AssetCulling::sortedByDate(node->assets())), std::nullopt,
                                         std::nullopt));
    }
    return groups;
}

} // namespace

// ---- Choices ---------------------------------------------------------------

namespace {

// A row's place in the table is its id: the lookup of a product's row is an
// index.
constexpr bool idsArePlaces()
{
    for (std::size_t i = 0; i < browserRegroupChoices.size(); ++i)
        if (static_cast<std::size_t>(browserRegroupChoices[i].id) != i)
            return false;
    return true;
}
// Reordering the table or adding a row out of place fails to compile instead of making of() return
// the wrong row.
static_assert(idsArePlaces());

// Rows registered at run time by AddedRegroupChoice; `mutex` must be held for every access to
// `rows`.
struct AddedChoices {
    std::mutex mutex;
    // A list: a row keeps its address while others come and go.
    std::list<BrowserRegroupChoice> rows;
};

AddedChoices& addedChoices()
{
    // Built on first use, so it is ready even for a choice registered during static
    // initialisation.
    static AddedChoices added;
    return added;
}

// Used for a row that has a key function but no partition of its own. The bucket id is taken as
// complete, so no prefix is added.
std::vector<BrowserAssetGroup> partitionByKey(const AssetList& sorted, BrowserRegroupChoice::KeyFunction key)
{
    KeyedBuckets buckets;
    for (const AssetRef& asset : sorted) {
        BrowserAxisBucket bucket = key(*asset);
        bool opened = false;
        const size_t index = buckets.file(std::move(bucket.id), asset.get(), opened);
        if (opened)
            buckets.titles[index] = std::move(bucket.title);
    }
    return groupsOf(buckets, "");
}

// Unlike partitionByDate() this keeps the era and all components: the key ignores the surplus,
// while the title cache needs the era to tell equal year numbers apart.
BrowserAxisBucket dateBucket(const DedupableAsset& asset, BrowserRegroupAxis axis)
{
    const Date date = asset.creationDate();
    const calendar::DayComponents c = calendar::components(date);
    return BrowserAxisBucket{std::string(*keyPrefix(axis)) + dateKey(axis, c), bucketTitle(date, c, dateStyle(axis))};
}

} // namespace

namespace BrowserRegroupKeys {

BrowserAxisBucket year(const DedupableAsset& asset)
{
    return dateBucket(asset, BrowserRegroupAxis::year);
}

BrowserAxisBucket month(const DedupableAsset& asset)
{
    return dateBucket(asset, BrowserRegroupAxis::month);
}

BrowserAxisBucket day(const DedupableAsset& asset)
{
    return dateBucket(asset, BrowserRegroupAxis::day);
}

BrowserAxisBucket location(const DedupableAsset& asset)
{
    std::string key = locationKey(asset);
    // Only this asset can name the cell here, so the title may differ from that of the group with
    // the same id, which any member may name.
    std::string title = locationTitle(key, AssetPointers{&asset});
    return BrowserAxisBucket{std::move(key), std::move(title)};
}

BrowserAxisBucket country(const DedupableAsset& asset)
{
    const PlaceNames names = placeNames(asset, false);
    return BrowserAxisBucket{countryKey(names), countryTitle(names)};
}

BrowserAxisBucket city(const DedupableAsset& asset)
{
    const PlaceNames names = placeNames(asset, true);
    return BrowserAxisBucket{cityKey(names), cityTitle(names)};
}

BrowserAxisBucket camera(const DedupableAsset& asset)
{
    const std::string model = cameraModelOf(asset);
    return BrowserAxisBucket{"cam:" + lowercased(model), cameraTitle(model)};
}

// The one partition here that uses the cluster options; the others take them only to share the
// signature the table expects.
std::vector<BrowserAssetGroup> events(const AssetList& sorted, const EventClusterOptions& options)
{
    return partitionByEvents(sorted, options);
}

std::vector<BrowserAssetGroup> years(const AssetList& sorted, const EventClusterOptions&)
{
    return partitionByDate(sorted, BrowserRegroupAxis::year);
}

std::vector<BrowserAssetGroup> months(const AssetList& sorted, const EventClusterOptions&)
{
    return partitionByDate(sorted, BrowserRegroupAxis::month);
}

std::vector<BrowserAssetGroup> days(const AssetList& sorted, const EventClusterOptions&)
{
    return partitionByDate(sorted, BrowserRegroupAxis::day);
}

std::vector<BrowserAssetGroup> locations(const AssetList& sorted, const EventClusterOptions&)
{
    return partitionByLocation(sorted);
}

std::vector<BrowserAssetGroup> countries(const AssetList& sorted, const EventClusterOptions&)
{
    return partitionByPlace(sorted, BrowserRegroupAxis::country);
}

std::vector<BrowserAssetGroup> cities(const AssetList& sorted, const EventClusterOptions&)
{
    return partitionByPlace(sorted, BrowserRegroupAxis::city);
}

std::vector<BrowserAssetGroup> cameras(const AssetList& sorted, const EventClusterOptions&)
{
    return partitionByCamera(sorted);
}

} // namespace BrowserRegroupKeys

namespace BrowserRegroupChoices {

// The enum value indexes the fixed table without a lock; anything beyond it is searched among the
// added rows. A reference to an added row outlives the lock but is valid only while its
// AddedRegroupChoice exists. An unknown axis throws std::out_of_range.
const BrowserRegroupChoice& of(BrowserRegroupAxis axis)
{
    const auto place = static_cast<std::size_t>(axis);
    if (place < browserRegroupChoices.size())
        return browserRegroupChoices[place];
    AddedChoices& added = addedChoices();
    const std::lock_guard lock(added.mutex);
    for (const BrowserRegroupChoice& choice : added.rows)
        if (choice.id == axis)
            return choice;
    throw std::out_of_range("unknown regroup axis " + std::to_string(static_cast<int>(axis)));
}

std::vector<BrowserRegroupChoice> all()
{
    // Returns copies, so the caller can go through them without the lock: fixed rows first, then
    // added ones in order of registration.
    std::vector<BrowserRegroupChoice> choices(browserRegroupChoices.begin(), browserRegroupChoices.end());
    AddedChoices& added = addedChoices();
    const std::lock_guard lock(added.mutex);
    choices.insert(choices.end(), added.rows.begin(), added.rows.end());
    return choices;
}

// Lists the fixed rows only; choices added at run time do not appear.
std::string keyList(bool offeredAtRootOnly)
{
    std::string list;
    for (const BrowserRegroupChoice& choice : browserRegroupChoices) {
        if (offeredAtRootOnly && !choice.offeredAtRoot)
            continue;
        if (!list.empty())
            list += ", ";
        list += choice.storedKey;
    }
    return list;
}

} // namespace BrowserRegroupChoices

AddedRegroupChoice::AddedRegroupChoice(BrowserRegroupChoice choice)
    : m_id(choice.id)
{
    // BrowserAssetGroup::partition() calls the key function whenever there is no partition, so a
    // row with neither must not get in.
    if (!choice.key && !choice.partition)
        throw std::invalid_argument("a regroup choice needs a key function or a partition");
    AddedChoices& added = addedChoices();
    const std::lock_guard lock(added.mutex);
    // Both must be unique: rows are found by id in of() and by stored key in
    // browserRegroupAxisFromRaw().
    const auto taken = [&](const BrowserRegroupChoice& row) {
        return row.id == choice.id || row.storedKey == choice.storedKey;
    };
    // Check and insertion happen under one lock, so two threads cannot both claim an id. When this
    // throws, the destructor does not run, and the row already holding the id stays.
    if (std::ranges::any_of(browserRegroupChoices, taken) || std::ranges::any_of(added.rows, taken))
        throw std::invalid_argument("regroup choice \"" + std::string(choice.storedKey) + "\" is taken");
    added.rows.push_back(choice);
}

AddedRegroupChoice::~AddedRegroupChoice()
{
    AddedChoices& added = addedChoices();
    const std::lock_guard lock(added.mutex);
    // Ids are unique, so this removes just the row this object added. References to it from
    // BrowserRegroupChoices::of() end here.
    added.rows.remove_if([&](const BrowserRegroupChoice& row) { return row.id == m_id; });
}

// ---- Axis ------------------------------------------------------------------

std::string_view rawValue(BrowserRegroupAxis axis)
{
    return BrowserRegroupChoices::of(axis).storedKey;
}

std::optional<BrowserRegroupAxis> browserRegroupAxisFromRaw(std::string_view raw)
{
    // The fixed rows do not change and are read without the lock, which is taken only when none of
    // them matches.
    for (const BrowserRegroupChoice& choice : browserRegroupChoices)
        if (choice.storedKey == raw)
            return choice.id;
    AddedChoices& added = addedChoices();
    const std::lock_guard lock(added.mutex);
    for (const BrowserRegroupChoice& choice : added.rows)
        if (choice.storedKey == raw)
            return choice.id;
    return std::nullopt;
}

std::string_view title(BrowserRegroupAxis axis)
{
    return BrowserRegroupChoices::of(axis).title;
}

std::optional<BrowserRegroupAxis> drillDownAxis(BrowserRegroupAxis axis)
{
    return BrowserRegroupChoices::of(axis).drillDown;
}

std::optional<std::string_view> keyPrefix(BrowserRegroupAxis axis)
{
    return BrowserRegroupChoices::of(axis).keyPrefix;
}

bool expandsSingleBucket(BrowserRegroupAxis axis)
{
    return BrowserRegroupChoices::of(axis).expandsSingleBucket;
}

void to_json(nlohmann::json& json, BrowserRegroupAxis axis)
{
    json = std::string(rawValue(axis));
}

void from_json(const nlohmann::json& json, BrowserRegroupAxis& axis)
{
    // get_ref() throws a type error when the value is not a string. In both failure cases `axis`
    // keeps its old value.
    const auto& raw = json.get_ref<const nlohmann::json::string_t&>();
    const auto parsed = browserRegroupAxisFromRaw(raw);
    if (!parsed)
        throw nlohmann::json::out_of_range::create(406, "unknown regroup axis \"" + raw + "\"", &json);
    axis = *parsed;
}

// ---- Bucket ----------------------------------------------------------------

std::optional<BrowserAxisBucket> BrowserAxisBucket::bucket(const DedupableAsset& asset, BrowserRegroupAxis axis)
{
    const BrowserRegroupChoice& choice = BrowserRegroupChoices::of(axis);
    // A row with only a partition cannot place an asset by itself, since its groups depend on the
    // whole list.
    if (!choice.key)
        return std::nullopt;
    return choice.key(asset);
}

// ---- Group -----------------------------------------------------------------

BrowserAssetGroup::BrowserAssetGroup(std::string id, std::string title, Date startDate, Date endDate,
                                     UriList memberAssetURIs, std::vector<std::string> coverAssetURIs)
    : id(std::move(id))
    , title(std::move(title))
    , startDate(startDate)
    , endDate(endDate)
    , memberAssetURIs(std::move(memberAssetURIs))
    , coverAssetURIs(std::move(coverAssetURIs))
{
}

// The sorted list is a temporary that lives until the delegated constructor call ends, so the
// borrowed pointers hold for as long as groupFromSorted() reads them.
BrowserAssetGroup::BrowserAssetGroup(const AssetList& assets, std::optional<std::string> title,
                                     std::optional<std::string> id)
    : BrowserAssetGroup(groupFromSorted(pointers(AssetCulling::sortedByDate(assets)), std::move(title), std::move(id)))
{
}

std::vector<BrowserAssetGroup> BrowserAssetGroup::partition(const AssetList& assets, BrowserRegroupAxis axis,
                                                            const EventClusterOptions& options)
{
    // Looked up before the empty check, so an unknown axis throws even for an empty list. An added
    // choice must stay registered until this call returns, as its row is used without the lock.
    const BrowserRegroupChoice& choice = BrowserRegroupChoices::of(axis);
    if (assets.empty())
        return {};
    // Every partition function expects this order; it also keeps the assets alive while the
    // buckets point to them.
    const AssetList sorted = AssetCulling::sortedByDate(assets);
    std::vector<BrowserAssetGroup> groups =
        choice.partition ? choice.partition(sorted, options) : partitionByKey(sorted, choice.key);
    // Newest end date first; groups ending at the same moment keep the order the partition gave
    // them.
    std::stable_sort(groups.begin(), groups.end(),
                     [](const BrowserAssetGroup& a, const BrowserAssetGroup& b) { return a.endDate > b.endDate; });
    return groups;
}

std::pair<std::vector<BrowserAssetGroup>, BrowserRegroupAxis>
BrowserAssetGroup::partitionExpandingSingleBucket(const AssetList& assets, BrowserRegroupAxis axis,
                                                  const EventClusterOptions& options)
{
    auto groups = partition(assets, axis, options);
    const auto drillDown = drillDownAxis(axis);
    // Goes down one level only: the finer partition is returned even if it is again a single
    // group. The axis in the result tells the caller which one was used.
    if (expandsSingleBucket(axis) && groups.size() == 1 && drillDown)
        return {partition(assets, *drillDown, options), *drillDown};
    return {std::move(groups), axis};
}

// First URI, last URI and count: a, b, c give "a|c|3". The members in between do not enter, so the
// result depends on the order of the list and changes when either end or the count does.
std::string BrowserAssetGroup::uriListSignature(const std::vector<std::string>& uris)
{
    std::string signature;
    if (uris.empty()) {
        // An empty list has no ends to name, so a fixed mark takes both places, with a count of 0.
        signature.append(kEmptySignatureEntry).append("|").append(kEmptySignatureEntry).append("|0");
        return signature;
    }
    signature.reserve(uris.front().size() + uris.back().size() + 8);
    signature.append(uris.front()).append("|").append(uris.back()).append("|");
    appendDecimal(signature, static_cast<long long>(uris.size()));
    return signature;
}

} // namespace pq::kit
