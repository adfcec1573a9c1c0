#include "decisions/decisionidentity.h"

#include <algorithm>
#include <array>
#include <functional>
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "storage/json/jsonobjectreader.h"
#include "storage/json/textkey.h"

namespace pq::decisions {

namespace {

using storage::composedText;

// Canonical groups by prefix; anything else (a known "content:" or "lr:")
// goes last.
constexpr std::array<std::string_view, 8> kGroupPrefixes = {"cloud:", "local:", "phmeta:", "path:",
                                                           "relpath:", "time:", "gps:", "name:"};
constexpr std::array<std::string_view, 10> kKnownPrefixes = {"cloud:", "local:", "content:", "lr:",   "path:",
                                                            "relpath:", "name:", "phmeta:", "time:", "gps:"};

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

bool isRelativePathWire(std::string_view wire)
{
    return wire.starts_with(storage::IdentityKeyPrefix::relativePath);
}

// Whether two identities share a strong wire other than "relpath:".
bool shareOtherStrongWire(const DecisionIdentity& a, const DecisionIdentity& b)
{
    std::unordered_set<std::string> strong = a.strongKeys();
    for (const auto& wire : b.wires) {
        if (isStrongWire(wire) && !isRelativePathWire(wire) && strong.contains(composedText(wire)))
            return true;
    }
    return false;
}

} // namespace

bool isStrongWire(std::string_view wire)
{
    if (wire.starts_with("phmeta:"))
        return !wire.starts_with("phmeta:|");
    return wire.starts_with("cloud:") || wire.starts_with("local:") || wire.starts_with("path:")
           || wire.starts_with("relpath:");
}

std::vector<std::string> DecisionIdentity::canonicalWires(const std::vector<std::string>& wires)
{
    std::array<std::vector<std::string>, kGroupPrefixes.size() + 1> groups;
    std::unordered_set<std::string> taken;
    taken.reserve(wires.size());
    for (const auto& raw : wires) {
        std::string wire = storage::trimmedText(raw);
        if (wire.empty())
            continue;
        if (!hasKnownPrefix(wire))
            wire.insert(0, "local:");
        if (!taken.insert(composedText(wire)).second)
            continue;
        groups[groupOf(wire)].push_back(std::move(wire));
    }
    std::vector<std::string> out;
    out.reserve(taken.size());
    for (auto& group : groups) {
        std::sort(group.begin(), group.end(), [](const std::string& a, const std::string& b) { return storage::textLess(a, b); });
        std::move(group.begin(), group.end(), std::back_inserter(out));
    }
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
    return DecisionIdentity{canonicalWires(storage::identityKeys(asset, cloudTokenByLocal))};
}

std::unordered_set<std::string> DecisionIdentity::strongKeys() const
{
    std::unordered_set<std::string> keys;
    keys.reserve(wires.size());
    for (const auto& wire : wires) {
        if (isStrongWire(wire))
            keys.insert(composedText(wire));
    }
    return keys;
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
    for (const auto& key : other.strongKeys()) {
        if (mine.contains(key) && !ambiguousWires.contains(key))
            return true;
    }
    return false;
}

std::unordered_set<std::string> DecisionIdentity::sharedRelativePaths(const std::vector<DecisionIdentity>& knownPhotos)
{
    // Each "relpath:" wire with the first photo that carried it; a later
    // carrier that is a different photo makes it shared.
    std::unordered_map<std::string, std::size_t> firstCarrier;
    std::unordered_set<std::string> shared;
    for (std::size_t i = 0; i < knownPhotos.size(); ++i) {
        for (const auto& wire : knownPhotos[i].wires) {
            if (!isRelativePathWire(wire))
                continue;
            std::string key = composedText(wire);
            if (shared.contains(key))
                continue;
            const auto [it, inserted] = firstCarrier.try_emplace(key, i);
            if (inserted || it->second == i)
                continue;
            const DecisionIdentity& first = knownPhotos[it->second];
            if (!(first == knownPhotos[i]) && !shareOtherStrongWire(first, knownPhotos[i]))
                shared.insert(std::move(key));
        }
    }
    return shared;
}

bool DecisionIdentity::operator==(const DecisionIdentity& other) const
{
    return std::equal(wires.begin(), wires.end(), other.wires.begin(), other.wires.end(),
                      [](const std::string& a, const std::string& b) { return storage::textsEqual(a, b); });
}

std::size_t DecisionIdentity::hash() const
{
    std::size_t seed = std::hash<std::size_t>{}(wires.size());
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
    return DecisionIdentity{reader.texts("wires")};
}

std::string stackKey(const std::vector<DecisionIdentity>& identities)
{
    std::vector<std::string> firstWires;
    firstWires.reserve(identities.size());
    for (const auto& identity : identities) {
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
    std::sort(firstWires.begin(), firstWires.end(), [](const std::string& a, const std::string& b) { return storage::textLess(a, b); });
    std::string key;
    for (std::size_t i = 0; i < firstWires.size(); ++i) {
        if (i > 0)
            key += '|';
        key += firstWires[i];
    }
    return key;
}

} // namespace pq::decisions
