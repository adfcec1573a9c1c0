/*
 * Recovers decisions from JSON text that may break off or be malformed, and reports what a file
 * set aside held that goes unused. salvageReviewDecisions() feeds the text to a SAX handler,
 * rebuilds the top object from what was complete, reads its records one by one and fills in
 * missing header fields from them. unusedDecisions() tries a strict decode first and falls back on
 * the salvage to count what was lost.
 */
#include "decisions/reviewdecisionssalvage.h"

#include <algorithm>
#include <exception>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "decisions/sequencejson.h"
#include "decisions/wholejsonvalues.h"
#include "storage/json/jsonobjectreader.h"
#include "storage/json/storejson.h"

namespace pq::decisions {

namespace {

using Json = nlohmann::json;

// What was whole before the text broke off: the open containers hold it.
class WholeValues : public WholeJsonValues<WholeValues> {
public:
    bool takeWhole(const Json&) { return false; }
};

// The top object as far as it is whole, with the entry lists it was in the
// middle of (their records that were whole). Records cut short are left out.
Json wholeTop(const WholeValues& values)
{
    if (values.root())
        return values.root()->is_object() ? *values.root() : Json::object();
    const auto& open = values.open();
    if (open.empty() || !open.front().value.is_object())
        return Json::object();
    Json top = open.front().value;
    // The list being read when the text ended is not yet part of the top object, so it is put in
    // here. For {"assets":[A,B with B cut short, open[0] is the top object and open[1] the array
    // holding A; B, deeper still, is left out.
    if (open.size() > 1 && open[1].value.is_array() && !open[1].key.empty())
        top[open[1].key] = open[1].value;
    return top;
}

template <class Entry>
std::vector<Entry> wholeEntries(const Json& top, const char* key)
{
    std::vector<Entry> entries;
    const auto found = top.find(key);
    if (found == top.end() || !found->is_array())
        return entries;
    for (std::size_t i = 0; i < found->size(); ++i) {
        try {
            entries.push_back(Entry::fromJson((*found)[i], std::string(key) + '[' + std::to_string(i) + ']'));
        } catch (const std::exception&) {
            // One record that does not read costs that record only.
        }
    }
    return entries;
}

} // namespace

std::optional<ReviewDecisionsEnvelope> salvageReviewDecisions(std::string_view text, const std::string& sourceId,
                                                              bool anySource)
{
    WholeValues values;
    // The result is not checked: a failed parse is the expected case, and what was read until then
    // is in values.
    Json::sax_parse(text.begin(), text.end(), &values);
    const Json top = wholeTop(values);

    ReviewDecisionsEnvelope envelope;
    envelope.sourceId = sourceId;
    envelope.schemaVersion = ReviewDecisionsEnvelope::currentSchemaVersion;
    // A missing or null source passes, and the envelope keeps the caller's sourceId.
    if (const auto source = top.find("sourceId"); source != top.end() && !source->is_null()) {
        if (!anySource && (!source->is_string() || source->get<std::string>() != sourceId))
            return std::nullopt;
    }
    if (const auto version = top.find("schemaVersion"); version != top.end() && !version->is_null()) {
        // Compared as a double, so 1 and 1.0 both pass, while 2 or the text "1" ends the salvage.
        if (!version->is_number() || version->get<double>() != double(ReviewDecisionsEnvelope::currentSchemaVersion))
            return std::nullopt;
    }

    envelope.assets = wholeEntries<PersistedAssetDecision>(top, "assets");
    envelope.stacks = wholeEntries<PersistedStackRecord>(top, "stacks");
    const storage::JsonObjectReader reader(top);
    try {
        envelope.deviceId = reader.optionalText("deviceId").value_or(std::string());
    } catch (const std::exception&) {
    }
    try {
        envelope.seqCounter = readSequenceNumber(reader, top, "seqCounter");
    } catch (const std::exception&) {
        // The counter is still 0 here, so kept decisions numbered 4, 9 and 7 give 9. Unsound
        // entries are dropped only later, so their numbers count too.
        for (const auto& asset : envelope.assets)
            envelope.seqCounter = std::max(envelope.seqCounter, asset.seq);
    }
    try {
        envelope.updatedAt = reader.date("updatedAt");
    } catch (const std::exception&) {
        kit::Date latest{0};
        for (const auto& asset : envelope.assets)
            latest = std::max(latest, asset.updatedAt);
        for (const auto& stack : envelope.stacks)
            latest = std::max(latest, stack.updatedAt);
        envelope.updatedAt = latest;
    }
    // Done before the test for emptiness, so a file with nothing but unsound entries gives none.
    envelope.dropUnsoundEntries();
    if (envelope.assets.empty() && envelope.stacks.empty())
        return std::nullopt;
    return envelope;
}

UnusedDecisions unusedDecisions(std::string_view text, const std::string& sourceId)
{
    UnusedDecisions unused;
    std::optional<ReviewDecisionsEnvelope> envelope;
    try {
        envelope = ReviewDecisionsEnvelope::decoded(text);
    } catch (const std::exception&) {
    }
    if (envelope) {
        if (envelope->sourceId == sourceId && envelope->schemaVersion == ReviewDecisionsEnvelope::currentSchemaVersion)
            return unused;
        unused.unread = envelope->assets.size() + envelope->stacks.size();
        for (const PersistedAssetDecision& decision : envelope->assets) {
            if (decision.tombstone || decision.rating < 0 || decision.identity.wires.empty())
                continue;
            std::string name = decision.identity.wires.front();
            // A "path:" wire wins and ends the search; a "relpath:" one is held while the search
            // goes on; with neither, the first wire stands whole. "relpath:a/b.jpg" followed by
            // "path:/p/a/b.jpg" gives "/p/a/b.jpg". The prefix must stand at the very start, so
            // "rootpath:" does not match.
            for (const std::string& wire : decision.identity.wires) {
                if (wire.rfind("path:", 0) == 0) {
                    name = wire.substr(5);
                    break;
                }
                if (wire.rfind("relpath:", 0) == 0)
                    name = wire.substr(8);
            }
            unused.keptPhotos.push_back(std::move(name));
        }
        return unused;
    }
    unused.damaged = true;
    // Each photo decision begins with its identity.
    std::size_t begun = 0;
    for (std::size_t at = text.find("\"identity\""); at != std::string_view::npos;
         at = text.find("\"identity\"", at + 1))
        ++begun;
    const std::optional<ReviewDecisionsEnvelope> kept = salvageReviewDecisions(text, sourceId, true);
    const std::size_t whole = kept ? kept->assets.size() : 0;
    // Five begun and three kept give 2. The test keeps the unsigned subtraction from wrapping, and
    // when nothing could be salvaged all those begun count.
    unused.unread = begun > whole ? begun - whole : 0;
    return unused;
}

} // namespace pq::decisions
