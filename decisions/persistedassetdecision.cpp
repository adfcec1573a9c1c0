/*
 * Turns one photo's decision into its JSON entry and back, and joins two entries about the same
 * photo. Reading goes field by field through one reader and throws on a rating no int can hold, so
 * a half-read decision is never returned. Joining first ranks the two by firstWins, then copies
 * the winner whole and replaces only its wires. The functions work on their arguments alone and
 * leave both inputs unchanged.
 */
#include "decisions/persistedassetdecision.h"

#include <limits>

#include <nlohmann/json.hpp>

#include "decisions/decisiondamageerror.h"
#include "decisions/sequencejson.h"
#include "kit/textkey.h"
#include "storage/json/jsonobjectreader.h"
#include "storage/json/storejson.h"

namespace pq::decisions {

bool PersistedAssetDecision::operator==(const PersistedAssetDecision& other) const
{
    return identity == other.identity && rating == other.rating && seq == other.seq && updatedAt == other.updatedAt
           && updatedByDeviceId == other.updatedByDeviceId && tombstone == other.tombstone;
}

nlohmann::json PersistedAssetDecision::toJson() const
{
    nlohmann::json out = nlohmann::json::object();
    out["identity"] = identity.toJson();
    out["rating"] = rating;
    out["seq"] = seq;
    out["tombstone"] = tombstone;
    storage::setDate(out, "updatedAt", updatedAt);
    out["updatedByDeviceId"] = updatedByDeviceId;
    return out;
}

PersistedAssetDecision PersistedAssetDecision::fromJson(const nlohmann::json& value, const std::string& where)
{
    const storage::JsonObjectReader reader(value, where);
    PersistedAssetDecision decision;
    decision.identity = DecisionIdentity::fromJson(reader.object("identity"), reader.where("identity"));
    const std::int64_t rating = reader.integer("rating");
    // Checked while still 64 bits wide: 4294967296 cast to int would typically become 0 and pass
    // for a keep. A number such as 5 fits and gets through here.
    if (rating < std::numeric_limits<int>::min() || rating > std::numeric_limits<int>::max())
        throw DecisionDamageError(
            DecisionDamage::of(DecisionDamage::Kind::ratingOutOfRange, QString::fromStdString(reader.where("rating"))));
    decision.rating = static_cast<int>(rating);
    decision.seq = readSequenceNumber(reader, value, "seq");
    decision.tombstone = reader.boolean("tombstone");
    decision.updatedAt = reader.date("updatedAt");
    decision.updatedByDeviceId = reader.text("updatedByDeviceId");
    return decision;
}

namespace {

// Whether the first decision wins over the second.
bool firstWins(const PersistedAssetDecision& a, const PersistedAssetDecision& b)
{
    if (a.updatedAt != b.updatedAt)
        return a.updatedAt > b.updatedAt;
    const int device = kit::compareTexts(a.updatedByDeviceId, b.updatedByDeviceId);
    // Dates hold whole seconds: within one second the same machine's
    // sequence number still tells which came last (a withdraw followed by a
    // new reject keeps the reject).
    if (device == 0 && a.seq != b.seq)
        return a.seq > b.seq;
    // Reached within one second by different devices, whose sequence numbers are not compared, or
    // by one device with equal numbers. Device "a" with seq 9 against "b" with seq 2, both live,
    // falls through to the device comparison, and "b" wins.
    if (a.tombstone != b.tombstone)
        return a.tombstone;
    return device >= 0;
}

} // namespace

PersistedAssetDecision mergeAssetDecisions(const PersistedAssetDecision& first, const PersistedAssetDecision& second)
{
    const bool keepFirst = firstWins(first, second);
    const PersistedAssetDecision& winner = keepFirst ? first : second;
    const PersistedAssetDecision& loser = keepFirst ? second : first;
    PersistedAssetDecision merged = winner;
    // Two copies of one decision usually name the photo alike; the union of
    // a list with itself is the list.
    if (winner.identity.wires == loser.identity.wires) {
        // Canonical here too, so the result has the same form whichever branch made it.
        merged.identity.wires = DecisionIdentity::canonicalWires(winner.identity.wires);
        return merged;
    }
    // From the loser only the wires survive, so the photo can still be found by a name that only
    // the older entry knew.
    std::vector<std::string> wires = winner.identity.wires;
    wires.insert(wires.end(), loser.identity.wires.begin(), loser.identity.wires.end());
    merged.identity.wires = DecisionIdentity::canonicalWires(wires);
    return merged;
}

} // namespace pq::decisions
