#include "decisions/decisionresolving.h"

#include <algorithm>

#include "kit/textkey.h"

namespace pq::decisions {

namespace {

// The first record of each uri, so that each match is one probe instead of
// a walk through the whole library. Views into the list, which outlives it.
AssetsByURI firstByURI(const sources::DedupAssetList& assets)
{
    AssetsByURI out;
    out.reserve(assets.size());
    for (const auto& asset : assets) {
        if (asset)
            out.tryEmplace(asset->uri(), &asset);
    }
    return out;
}

} // namespace

std::shared_ptr<const ResolvingIndex> makeResolvingIndex(sources::DedupAssetList assets,
                                                         const sources::DedupAssetList& held,
                                                         const storage::CloudIdentifierMap& cloudTokenByLocal)
{
    auto index = std::make_shared<ResolvingIndex>();
    index->assets = std::move(assets);
    index->byURI = firstByURI(index->assets);
    sources::DedupAssetList extra;
    for (const auto& asset : held) {
        if (!index->byURI.contains(asset->uri()))
            extra.push_back(asset);
    }
    if (extra.empty()) {
        index->keys = storage::identityKeyIndex(index->assets, cloudTokenByLocal);
        return index;
    }
    sources::DedupAssetList all;
    all.reserve(index->assets.size() + extra.size());
    all.insert(all.end(), index->assets.begin(), index->assets.end());
    all.insert(all.end(), extra.begin(), extra.end());
    index->keys = storage::identityKeyIndex(all, cloudTokenByLocal);
    return index;
}

sources::DedupAssetRef lookup(const AssetsByURI& byURI, const std::string& uri)
{
    const auto* const* found = byURI.find(uri);
    return found ? **found : nullptr;
}

// A weak wire the index holds names the one photo here with that file name,
// capture time or position, which need not be the decided photo: a decision
// about a photo missing here would stage another one for deletion. It waits
// for a strong wire instead, as two identities sharing only weak wires are
// no pair in a merge either. So does a folder photo's decision whose photo
// left its path: another picture at that path is another photo.
const std::string* matchedURI(const DecisionIdentity& identity, const storage::IdentityKeyIndex& index)
{
    const bool byRootPath = identity.holdsRootPath();
    for (const auto& wire : identity.wires) {
        if (!isStrongWire(wire) || (byRootPath && wire.starts_with(storage::IdentityKeyPrefix::path)))
            continue;
        if (const std::string* uri = index.find(wire))
            return uri;
    }
    return nullptr;
}

std::vector<std::string> resolvedWires(const DecisionIdentity& stored, const std::string& uri, DecisionIdentity own,
                                       const storage::IdentityKeyIndex& index)
{
    const auto isOwn = [&](const std::string& wire) {
        return std::find(own.wires.begin(), own.wires.end(), wire) != own.wires.end();
    };
    const auto isCarried = [&](const std::string& wire) {
        if (const std::string* owner = index.find(wire))
            return *owner == uri;
        return isStrongWire(wire);
    };
    // The usual case: every carried wire is one of the photo's own, written
    // alike. The canonical union is then the photo's identity itself, and a
    // wire of its own needs no look-up: carried or not, it changes nothing.
    const bool allOwn = std::all_of(stored.wires.begin(), stored.wires.end(),
                                    [&](const std::string& wire) { return isOwn(wire) || !isCarried(wire); });
    if (allOwn)
        return std::move(own.wires);
    std::vector<std::string> carried;
    carried.reserve(stored.wires.size());
    for (const auto& wire : stored.wires) {
        if (isCarried(wire))
            carried.push_back(wire);
    }
    std::vector<std::string> wires = DecisionIdentity::canonicalWires(carried);
    wires.insert(wires.end(), own.wires.begin(), own.wires.end());
    return DecisionIdentity::canonicalWires(wires);
}

bool identityHoldsWire(const DecisionIdentity& identity, const std::string& wire)
{
    return std::any_of(identity.wires.begin(), identity.wires.end(),
                       [&](const std::string& w) { return kit::textsEqual(w, wire); });
}

} // namespace pq::decisions
