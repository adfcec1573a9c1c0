// The identity under which a decision is persisted: the photo described in
// several independent ways ("wires", the identity keys of the photo), so
// that the decision finds the same photo again on another machine, where the
// library knows it under another local identifier, or after a folder photo
// moved. Two identities denote the same photo when they share a strong wire.
//
// Strong wires: "cloud:", "local:", "path:", "rootpath:", and "phmeta:" with
// a file name. Weak: "time:", "gps:", "name:", "phmeta:|" (no file name),
// "content:", "lr:", and the "relpath:" of earlier versions: the bare path
// below a folder root, which photos of two different roots share.
//
// A folder photo's identity holds a "rootpath:" wire (its root folder's
// name and path below it, with its capture time and pixel size); its
// "path:" wire then counts for nothing: another picture that later took the
// same path is another photo. The "path:" of an identity without one (made
// by an earlier version) still counts.
//
// Threads: a plain value.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "kit/dedupableasset.h"
#include "storage/dedup/identitykeys.h"

namespace pq::decisions {

struct DecisionIdentity {
    // In canonical form whenever the system builds an identity; taken as
    // stored when decoded.
    std::vector<std::string> wires;

    // Trimmed, empty ones dropped, a bare string taken for a local
    // identifier ("local:" put in front), duplicates dropped, grouped by
    // prefix in the order cloud, local, phmeta, path, relpath, rootpath,
    // time, gps, name, any other, each group sorted ascending. Depends only on the set
    // of wires, not on their order.
    static std::vector<std::string> canonicalWires(const std::vector<std::string>& wires);
    // "cloud:" (when mapped) and "local:" of the identifier, canonical.
    static DecisionIdentity fromLocalIdentifier(const std::string& localIdentifier,
                                                const storage::CloudIdentifierMap& cloudTokenByLocal);
    // The identity of a photo: the canonical form of all its identity keys.
    static DecisionIdentity of(const kit::DedupableAsset& asset, const storage::CloudIdentifierMap& cloudTokenByLocal);

    // The strong wires that count for matching (see above), in composed
    // form.
    std::unordered_set<std::string> strongKeys() const;
    // Whether this wire of the identity counts for matching.
    bool countsForMatching(std::string_view wire) const;
    bool holdsRootPath() const;

    // Whether the two identities share a strong wire. Symmetric, not
    // transitive; an identity without strong wires matches nothing.
    bool matches(const DecisionIdentity& other) const;
    // The same, with some strong wires not counting: those of
    // sharedRelativePaths, which more than one known photo carries.
    bool matches(const DecisionIdentity& other, const std::unordered_set<std::string>& ambiguousWires) const;
    // matches() against an identity whose strongKeys() are `keys` (a few),
    // for a pass over many identities: nothing is allocated for this one
    // unless a wire of it is not ASCII.
    bool matchesKeys(const std::vector<std::string>& keys) const;

    // The "rootpath:" wires (composed) that two different photos of the list
    // carry, photos that share no other strong wire (two copies of one
    // picture under two roots of one name). Such a wire must not pair two
    // photos.
    static std::unordered_set<std::string> sharedRelativePaths(const std::vector<DecisionIdentity>& knownPhotos);
    // The same over identities held elsewhere (a file's decisions), without
    // copying them.
    static std::unordered_set<std::string> sharedRelativePaths(const std::vector<const DecisionIdentity*>& knownPhotos);

    // Element by element, in order, wires by canonical equivalence.
    bool operator==(const DecisionIdentity& other) const;
    // The element count, then each wire in order.
    std::size_t hash() const;

    // {"wires": [...]}.
    nlohmann::json toJson() const;
    // Throws storage::StoreJsonError without "wires" or when it is not an
    // array of texts. No canonicalisation.
    static DecisionIdentity fromJson(const nlohmann::json& value, const std::string& where = {});
};

struct DecisionIdentityHash {
    std::size_t operator()(const DecisionIdentity& identity) const { return identity.hash(); }
};

// Whether the wire counts for matching.
bool isStrongWire(std::string_view wire);

// The key a stack's decision is filed under: the first wire of each
// identity that has one, sorted ascending and joined with "|". A "|" inside
// a wire is written "%7C", so that two different stacks never share a key.
// Empty for no identities.
std::string stackKey(const std::vector<DecisionIdentity>& identities);

} // namespace pq::decisions

template <>
struct std::hash<pq::decisions::DecisionIdentity> : pq::decisions::DecisionIdentityHash {};
