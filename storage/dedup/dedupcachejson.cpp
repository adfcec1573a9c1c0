// The JSON form of the dedup cache envelope ("dedup-cache.json").
#include <nlohmann/json.hpp>

#include "storage/dedup/dedupcacheenvelope.h"
#include "storage/json/jsonobjectreader.h"
#include "storage/json/storejson.h"

namespace pq::storage {

namespace {

using nlohmann::json;

// The kind is written as its raw text, which readStack turns back with cachedStackKindFromRaw. The
// key names here and there must stay the same, or written files no longer read back.
json stackJson(const CachedStack& stack)
{
    json out = json::object();
    out["kind"] = std::string(rawValue(stack.kind));
    out["memberIds"] = stack.memberIds;
    out["recommendedIds"] = stack.recommendedIds;
    out["recoverableCount"] = stack.recoverableCount;
    return out;
}

// The assignments may stand in any order: nlohmann's default object keeps its keys sorted, so the
// text does not depend on it. What matters is that readGroup asks for the same names.
json groupJson(const CachedGroup& group)
{
    json stacks = json::array();
    for (const auto& stack : group.stacks)
        stacks.push_back(stackJson(stack));
    json out = json::object();
    setDate(out, "endDate", group.endDate);
    out["groupKey"] = group.groupKey;
    out["memberIds"] = group.memberIds;
    setOptional(out, "scopeHint", group.scopeHint);
    out["stacks"] = std::move(stacks);
    setDate(out, "startDate", group.startDate);
    setOptionalDate(out, "updatedAt", group.updatedAt);
    return out;
}

CachedStack readStack(const JsonObjectReader& reader)
{
    CachedStack stack;
    stack.kind = reader.rawValue<CachedStackKind>("kind", cachedStackKindFromRaw);
    stack.memberIds = reader.texts("memberIds");
    stack.recommendedIds = reader.texts("recommendedIds");
    stack.recoverableCount = reader.integer("recoverableCount");
    return stack;
}

// Takes the fields as they come: whether the group is sound is judged by dropUnsoundGroups, once
// the whole envelope is read.
CachedGroup readGroup(const JsonObjectReader& reader)
{
    CachedGroup group;
    group.endDate = reader.date("endDate");
    group.groupKey = reader.text("groupKey");
    group.memberIds = reader.texts("memberIds");
    group.scopeHint = reader.optionalText("scopeHint");
    const json& stacks = reader.array("stacks");
    group.stacks.reserve(stacks.size());
    // Each stack gets a reader of its own, with a place made from the array's name and the index,
    // as fromJson does for the groups.
    for (std::size_t i = 0; i < stacks.size(); ++i)
        group.stacks.push_back(readStack(JsonObjectReader(stacks[i], reader.elementWhere("stacks", i))));
    group.startDate = reader.date("startDate");
    group.updatedAt = reader.optionalDate("updatedAt");
    return group;
}

} // namespace

nlohmann::json DedupCacheEnvelope::toJson() const
{
    json list = json::array();
    for (const auto& group : groups)
        list.push_back(groupJson(group));
    json out = json::object();
    out["analysisVersion"] = analysisVersion;
    setDate(out, "createdAt", createdAt);
    out["groups"] = std::move(list);
    out["kitPeg"] = kitPeg;
    setOptional(out, "libraryFingerprint", libraryFingerprint);
    out["schemaVersion"] = schemaVersion;
    out["sourceId"] = sourceId;
    setDate(out, "updatedAt", updatedAt);
    return out;
}

// Overwrites the version defaults of a new envelope with the file's values, so that isCurrent
// judges the file. Versions are not compared here: an envelope of schema 4 that has this form is
// returned too, and isCurrent then turns it down.
DedupCacheEnvelope DedupCacheEnvelope::fromJson(const nlohmann::json& value)
{
    const JsonObjectReader reader(value);
    DedupCacheEnvelope envelope;
    envelope.analysisVersion = reader.integer("analysisVersion");
    envelope.createdAt = reader.date("createdAt");
    const json& groups = reader.array("groups");
    envelope.groups.reserve(groups.size());
    for (std::size_t i = 0; i < groups.size(); ++i)
        envelope.groups.push_back(readGroup(JsonObjectReader(groups[i], reader.elementWhere("groups", i))));
    envelope.kitPeg = reader.text("kitPeg");
    envelope.libraryFingerprint = reader.optionalText("libraryFingerprint");
    envelope.schemaVersion = reader.integer("schemaVersion");
    envelope.sourceId = reader.text("sourceId");
    envelope.updatedAt = reader.date("updatedAt");
    return envelope;
}

std::string DedupCacheEnvelope::encoded() const
{
    return encodeStoreJson(toJson());
}

// Goes from text to JSON value to envelope and stops there. Unsound groups are still in the
// result, so dropUnsoundGroups has to run before it is used or merged.
DedupCacheEnvelope DedupCacheEnvelope::decoded(std::string_view text)
{
    return fromJson(parseStoreJson(text));
}

} // namespace pq::storage
