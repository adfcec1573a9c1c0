// What resolving a persisted decision against the photos here looks photos
// up in, and the rules that pick its photo: the index of one resolving pass
// (the photos by uri and the identity keys of the photos and of the held
// ones), the photo a stored identity names, and the wires its resolved
// decision carries.
//
// Threads: values and pure functions, any thread; the photo records an
// index holds belong to the main thread once it is handed there.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "decisions/decisionidentity.h"
#include "sources/contracts/dedupasset.h"
#include "storage/dedup/flattextmap.h"
#include "storage/dedup/identitykeys.h"

namespace pq::decisions {

// The first record of each uri of the photos of one resolving pass.
using AssetsByURI = storage::FlatTextMap<const sources::DedupAssetRef*>;

// What a resolving pass looks photos up in: the photos by uri and the
// identity keys of the photos and of the held (staged and kept) photos not
// among them.
struct ResolvingIndex {
    sources::DedupAssetList assets;
    AssetsByURI byURI;
    storage::IdentityKeyIndex keys;
};

// The index of a resolving pass over `assets`, with the held photos whose uri
// is not among them, keyed with the cloud map.
std::shared_ptr<const ResolvingIndex> makeResolvingIndex(sources::DedupAssetList assets,
                                                         const sources::DedupAssetList& held,
                                                         const storage::CloudIdentifierMap& cloudTokenByLocal);

// The record of the uri in the pass; none when the pass holds no such photo.
sources::DedupAssetRef lookup(const AssetsByURI& byURI, const std::string& uri);

// The uri of the first strong wire, in stored order, that the index holds.
const std::string* matchedURI(const DecisionIdentity& identity, const storage::IdentityKeyIndex& index);

// The wires a decision resolved to the photo of `uri` carries: those of its
// stored identity that the index gives to this photo or that no photo here
// claims (strong ones only), joined with the photo's own identity.
std::vector<std::string> resolvedWires(const DecisionIdentity& stored, const std::string& uri, DecisionIdentity own,
                                       const storage::IdentityKeyIndex& index);

bool identityHoldsWire(const DecisionIdentity& identity, const std::string& wire);

} // namespace pq::decisions
