/*
 * Turns a photo's identity keys into an ordered list of wires and decides from such lists whether
 * two identities mean the same photo. Identities built here go through canonicalWires, or skip it
 * when isCanonical already holds, while fromJson keeps the stored list as it is. Matching compares
 * strong wires in composed form, and a "path:" wire drops out once the identity also has a
 * "rootpath:" one. The result of sharedRelativePaths goes into matches() as the wires that must
 * not pair photos. Equality, hash and stackKey depend on the order of the wires; matching does
 * not.
 */
#include "decisions/decisionidentity.h"

#include <algorithm>
#include <array>
#include <functional>
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "kit/textkey.h"
#include "storage/json/jsonobjectreader.h"

namespace pq::decisions {

namespace {

using kit::composedText;

// Canonical groups by prefix; anything else (a known "content:" or "lr:")
// goes last.
constexpr std::array<std::string_view, 9> kGroupPrefixes = {"cloud:",    "local:", "phmeta:", "path:", "relpath:",
                                                           "rootpath:", "time:",  "gps:",    "name:"};
// A wire whose prefix is not listed here is taken for a bare local identifier and gets "local:" in
// front, so "content:" and "lr:" must stand here although they have no group of their own.
constexpr std::array<std::string_view, 11> kKnownPrefixes = {"cloud:", "local:",    "content:", "lr:",
                                                            "path:",  "relpath:",  "rootpath:", "name:",
                                                            "phmeta:", "time:",    "gps:"};

// The index is the sort rank: "cloud:" gives 0, "name:" gives 8, and "content:" gives 9, after the
// rest.
std::size_t groupOf(std::string_view wire)
{
    for (std::size_t i = 0; i < kGroupPrefixes.size(); ++i) {
        if (wire.starts_with(kGroupPrefixes[i]))
            return i;
    }
    return kGroupPrefixes.size();
}

bool hasKnownPrefix(std::string_view wire)
{
    return std::any_of(kKnownPrefixes.begin(), kKnownPrefixes.end(),
                       [&](std::string_view prefix) { return wire.starts_with(prefix); });
}

bool isAscii(std::string_view text)
{
    // Without the cast, a byte of 0x80 or more in a signed char is negative and would pass as
    // ASCII.
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Whether trimming cannot change the text: its first and last bytes are
// ASCII and not white space.
bool isPlainAtEnds(std::string_view text)
{
    const auto plain = [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x80 && byte != ' ' && !(byte >= 0x09 && byte <= 0x0D);
    };
    return !text.empty() && plain(text.front()) && plain(text.back());
}

// Whether canonicalWires would give the wires back unchanged: plain ASCII
// with known prefixes, nothing to trim, already in canonical order and
// without repetitions. A folder photo's keys always are.
bool isCanonical(const std::vector<std::string>& wires)
{
    for (std::size_t i = 0; i < wires.size(); ++i) {
        const std::string& wire = wires[i];
        if (!isPlainAtEnds(wire) || !isAscii(wire) || !hasKnownPrefix(wire))
            return false;
        if (i > 0) {
            const std::size_t before = groupOf(wires[i - 1]);
            const std::size_t group = groupOf(wire);
            // The strict comparison also catches repetitions: "local:a" twice in a row is not
            // canonical. Plain byte order is enough, since every wire reaching this point is ASCII
            // and so its own composed form.
            if (before > group || (before == group && !(wires[i - 1] < wire)))
                return false;
        }
    }
    return true;
}

bool isRootPathWire(std::string_view wire)
{
    return wire.starts_with(storage::IdentityKeyPrefix::rootPath);
}

bool isPathWire(std::string_view wire)
{
    return wire.starts_with(storage::IdentityKeyPrefix::path);
}

// Whether two identities share a strong wire other than "rootpath:".
bool shareOtherStrongWire(const DecisionIdentity& a, const DecisionIdentity& b)
{
    // The set may hold "rootpath:" keys of a, but those of b are skipped below, so they never
    // produce a match.
    std::unordered_set<std::string> strong = a.strongKeys();
    for (const auto& wire : b.wires) {
        if (b.countsForMatching(wire) && !isRootPathWire(wire) && strong.contains(composedText(wire)))
            return true;
    }
    return false;
}

} // namespace

// Judges the wire alone, so "path:" is strong here. Whether it counts beside a "rootpath:" wire
// depends on the whole identity, which countsForMatching settles.
bool isStrongWire(std::string_view wire)
{
    if (wire.starts_with("phmeta:"))
        return !wire.starts_with("phmeta:|");
    return wire.starts_with("cloud:") || wire.starts_with("local:") || wire.starts_with("path:")
           || wire.starts_with("rootpath:");
}

// For example, "time:1", "X", "cloud:a" become ranks 6, 1 and 0 once "X" is read as "local:X", and
// come out as "cloud:a", "local:X", "time:1".
std::vector<std::string> DecisionIdentity::canonicalWires(const std::vector<std::string>& wires)
{
    // Runs for every decision resolved or merged: one string per wire and
    // no set for the few wires of one identity.
    if (isCanonical(wires))
        return wires;
    struct Item {
        std::size_t group;
        std::string wire;
        // The composed form when it differs from the wire; else empty.
        std::string composed;
        // Duplicates and order go by this key, while the wire itself is given out in its own
        // spelling. The view points into the item and ends when the item is moved.
        std::string_view key() const { return composed.empty() ? std::string_view(wire) : std::string_view(composed); }
    };
    std::vector<Item> items;
    items.reserve(wires.size());
    std::unordered_set<std::string_view> taken;
    // Up to 16 wires, a scan of the items kept so far replaces the hash set.
    const bool useSet = wires.size() > 16;
    if (useSet)
        taken.reserve(wires.size());
    for (const auto& raw : wires) {
        std::string wire = isPlainAtEnds(raw) ? raw : kit::trimmedText(raw);
        if (wire.empty())
            continue;
        // Comes before the duplicate check, so that "X" and "local:X" count as one wire.
        if (!hasKnownPrefix(wire))
            wire.insert(0, "local:");
        std::string composed = isAscii(wire) ? std::string() : composedText(wire);
        if (composed == wire)
            composed.clear();
        // Braced initialisers run from left to right, so groupOf reads the wire before the next
        // one moves it away.
        Item item{groupOf(wire), std::move(wire), std::move(composed)};
        const std::string_view key = item.key();
        if (useSet ? taken.contains(key)
                   : std::any_of(items.begin(), items.end(), [&](const Item& other) { return other.key() == key; }))
            continue;
        // `key` must not be used after this move: a short string keeps its characters inside the
        // object. The set therefore takes a new view from the stored item.
        items.push_back(std::move(item));
        // The view stays valid: items never grows past its reservation.
        if (useSet)
            taken.insert(items.back().key());
    }
    // No two keys are equal by now, so an unstable sort still gives one fixed order. It moves the
    // items, so the views in `taken` must not be read from here on.
    std::sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
        return a.group != b.group ? a.group < b.group : a.key() < b.key();
    });
    std::vector<std::string> out;
    out.reserve(items.size());
    for (auto& item : items)
        out.push_back(std::move(item.wire));
    return out;
}

DecisionIdentity DecisionIdentity::fromLocalIdentifier(const std::string& localIdentifier,
                                                       const storage::CloudIdentifierMap& cloudTokenByLocal)
{
    std::vector<std::string> wires;
    if (const std::string* cloud = storage::mappedCloudIdentifier(localIdentifier, cloudTokenByLocal))
        wires.push_back("cloud:" + *cloud);
    wires.push_back("local:" + localIdentifier);
    return DecisionIdentity{canonicalWires(wires)};
}

DecisionIdentity DecisionIdentity::of(const kit::DedupableAsset& asset, const storage::CloudIdentifierMap& cloudTokenByLocal)
{
    std::vector<std::string> keys = storage::identityKeys(asset, cloudTokenByLocal);
    // Moves the keys out; canonicalWires would copy a list that is already canonical.
    if (isCanonical(keys))
        return DecisionIdentity{std::move(keys)};
    return DecisionIdentity{canonicalWires(keys)};
}

bool DecisionIdentity::holdsRootPath() const
{
    return std::any_of(wires.begin(), wires.end(), [](const std::string& wire) { return isRootPathWire(wire); });
}

bool DecisionIdentity::countsForMatching(std::string_view wire) const
{
    if (!isStrongWire(wire))
        return false;
    return !isPathWire(wire) || !holdsRootPath();
}

std::unordered_set<std::string> DecisionIdentity::strongKeys() const
{
    std::unordered_set<std::string> keys;
    keys.reserve(wires.size());
    // The same rule as countsForMatching, with the list searched for "rootpath:" once instead of
    // again for each "path:" wire.
    const bool byRootPath = holdsRootPath();
    for (const auto& wire : wires) {
        if (isStrongWire(wire) && !(byRootPath && isPathWire(wire)))
            keys.insert(composedText(wire));
    }
    return keys;
}

// The given keys must already be in composed form, since only this identity's wires are composed
// here.
bool DecisionIdentity::matchesKeys(const std::vector<std::string>& keys) const
{
    if (keys.empty())
        return false;
    const bool byRootPath = holdsRootPath();
    for (const auto& wire : wires) {
        if (!isStrongWire(wire) || (byRootPath && isPathWire(wire)))
            continue;
        // The composed form of an ASCII wire is the wire.
        const bool ascii = isAscii(wire);
        const std::string composed = ascii ? std::string() : composedText(wire);
        // Both choices are const strings that outlive the loop step, so the reference binds
        // without a copy.
        const std::string& key = ascii ? wire : composed;
        if (std::find(keys.begin(), keys.end(), key) != keys.end())
            return true;
    }
    return false;
}

bool DecisionIdentity::matches(const DecisionIdentity& other) const
{
    static const std::unordered_set<std::string> none;
    return matches(other, none);
}

bool DecisionIdentity::matches(const DecisionIdentity& other, const std::unordered_set<std::string>& ambiguousWires) const
{
    const std::unordered_set<std::string> mine = strongKeys();
    if (mine.empty())
        return false;
    // An ambiguous wire is passed over, not held against the pair: two photos sharing such a
    // "rootpath:" still match through a common "cloud:". The ambiguous wires must be composed, as
    // the keys are.
    for (const auto& key : other.strongKeys()) {
        if (mine.contains(key) && !ambiguousWires.contains(key))
            return true;
    }
    return false;
}

std::unordered_set<std::string> DecisionIdentity::sharedRelativePaths(const std::vector<DecisionIdentity>& knownPhotos)
{
    std::vector<const DecisionIdentity*> photos;
    photos.reserve(knownPhotos.size());
    for (const auto& photo : knownPhotos)
        photos.push_back(&photo);
    return sharedRelativePaths(photos);
}

// Two photos with the same "rootpath:" wire but different "local:" wires make it shared; if both
// also carry the same "cloud:" wire, they count as one photo and it does not.
std::unordered_set<std::string> DecisionIdentity::sharedRelativePaths(
    const std::vector<const DecisionIdentity*>& knownPhotos)
{
    // Each "rootpath:" wire with the first photo that carried it; a later
    // carrier that is a different photo makes it shared.
    storage::IdentityKeyMap<std::size_t> firstCarrier;
    std::unordered_set<std::string> shared;
    for (std::size_t i = 0; i < knownPhotos.size(); ++i) {
        for (const auto& wire : knownPhotos[i]->wires) {
            if (!isRootPathWire(wire))
                continue;
            const auto [first, inserted] = firstCarrier.tryEmplace(wire, std::size_t{i});
            // A photo that carries the wire twice does not conflict with itself.
            if (inserted || *first == i)
                continue;
            std::string key = composedText(wire);
            if (shared.contains(key))
                continue;
            const DecisionIdentity& earlier = *knownPhotos[*first];
            // The equality test is needed for a photo listed twice whose only strong wire is the
            // "rootpath:" one: it shares no other, yet is no second photo.
            if (!(earlier == *knownPhotos[i]) && !shareOtherStrongWire(earlier, *knownPhotos[i]))
                shared.insert(std::move(key));
        }
    }
    return shared;
}

bool DecisionIdentity::operator==(const DecisionIdentity& other) const
{
    // With both ends given, lists of different lengths compare unequal instead of being read past
    // the end.
    return std::equal(wires.begin(), wires.end(), other.wires.begin(), other.wires.end(),
                      [](const std::string& a, const std::string& b) { return kit::textsEqual(a, b); });
}

std::size_t DecisionIdentity::hash() const
{
    std::size_t seed = std::hash<std::size_t>{}(wires.size());
    // Hashes the composed form because equality ignores differences of composition, and equal
    // identities must hash alike. The values hold for this run only and are not fit for storing.
    for (const auto& wire : wires)
        seed ^= std::hash<std::string>{}(composedText(wire)) + 0x9e3779b97f4a7c15ull + (seed << 6) + (seed >> 2);
    return seed;
}

nlohmann::json DecisionIdentity::toJson() const
{
    nlohmann::json out = nlohmann::json::object();
    out["wires"] = wires;
    return out;
}

DecisionIdentity DecisionIdentity::fromJson(const nlohmann::json& value, const std::string& where)
{
    const storage::JsonObjectReader reader(value, where);
    // Wires stored in another order still match the same photo, but compare unequal to its
    // canonical identity.
    return DecisionIdentity{reader.texts("wires")};
}

// For example, identities starting with "local:b" and "cloud:a|1" give "cloud:a%7C1|local:b",
// whichever comes first in the list.
std::string stackKey(const std::vector<DecisionIdentity>& identities)
{
    std::vector<std::string> firstWires;
    firstWires.reserve(identities.size());
    for (const auto& identity : identities) {
        // Skipped entirely, so an identity without wires leaves no empty place between separators.
        if (identity.wires.empty())
            continue;
        std::string wire;
        for (const char c : identity.wires.front()) {
            if (c == '|')
                wire += "%7C";
            else
                wire += c;
        }
        firstWires.push_back(std::move(wire));
    }
    std::sort(firstWires.begin(), firstWires.end(), [](const std::string& a, const std::string& b) { return kit::textLess(a, b); });
    std::string key;
    for (std::size_t i = 0; i < firstWires.size(); ++i) {
        if (i > 0)
            key += '|';
        key += firstWires[i];
    }
    return key;
}

} // namespace pq::decisions
