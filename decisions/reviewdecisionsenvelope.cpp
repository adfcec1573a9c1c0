#include "decisions/reviewdecisionsenvelope.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <iterator>
#include <cstdint>
#include <limits>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include <string_view>

#include <nlohmann/json.hpp>

#include "decisions/canonicalassetsreader.h"
#include "decisions/decisiondamageerror.h"
#include "decisions/sequencejson.h"
#include "decisions/wholejsonvalues.h"
#include "kit/textkey.h"
#include "storage/dedup/identitykeymap.h"
#include "storage/dedup/identitykeys.h"
#include "storage/json/jsonobjectreader.h"
#include "storage/json/storejson.h"

namespace pq::decisions {

nlohmann::json ReviewDecisionsEnvelope::toJson() const
{
    nlohmann::json out = nlohmann::json::object();
    nlohmann::json assetArray = nlohmann::json::array();
    for (const auto& asset : assets)
        assetArray.push_back(asset.toJson());
    nlohmann::json stackArray = nlohmann::json::array();
    for (const auto& stack : stacks)
        stackArray.push_back(stack.toJson());
    out["assets"] = std::move(assetArray);
    out["deviceId"] = deviceId;
    out["schemaVersion"] = schemaVersion;
    out["seqCounter"] = seqCounter;
    out["sourceId"] = sourceId;
    out["stacks"] = std::move(stackArray);
    storage::setDate(out, "updatedAt", updatedAt);
    return out;
}

ReviewDecisionsEnvelope ReviewDecisionsEnvelope::fromJson(const nlohmann::json& value)
{
    const storage::JsonObjectReader reader(value);
    ReviewDecisionsEnvelope out;
    out.schemaVersion = reader.integer("schemaVersion");
    out.sourceId = reader.text("sourceId");
    out.updatedAt = reader.date("updatedAt");
    out.deviceId = reader.text("deviceId");
    out.seqCounter = readSequenceNumber(reader, value, "seqCounter");
    const nlohmann::json& assetArray = reader.array("assets");
    out.assets.reserve(assetArray.size());
    for (std::size_t i = 0; i < assetArray.size(); ++i)
        out.assets.push_back(PersistedAssetDecision::fromJson(assetArray[i], reader.elementWhere("assets", i)));
    const nlohmann::json& stackArray = reader.array("stacks");
    out.stacks.reserve(stackArray.size());
    for (std::size_t i = 0; i < stackArray.size(); ++i)
        out.stacks.push_back(PersistedStackRecord::fromJson(stackArray[i], reader.elementWhere("stacks", i)));
    return out;
}

namespace {

// Writes into a std::string or straight into the QByteArray a file is
// written from (a large file is never held twice), through a pointer: the
// containers' own appends cost a call each, and a file takes millions.
template <class Bytes>
class BufferWriter {
public:
    explicit BufferWriter(Bytes& bytes) : m_bytes(bytes) {}
    ~BufferWriter() { m_bytes.resize(static_cast<decltype(m_bytes.size())>(m_size)); }
    BufferWriter(const BufferWriter&) = delete;
    BufferWriter& operator=(const BufferWriter&) = delete;

    void reserve(std::size_t capacity)
    {
        if (capacity > m_capacity)
            grow(capacity - m_size);
    }
    void append(const char* data, std::size_t size)
    {
        if (m_size + size > m_capacity)
            grow(size);
        std::memcpy(m_data + m_size, data, size);
        m_size += size;
    }
    void push_back(char c)
    {
        if (m_size == m_capacity)
            grow(1);
        m_data[m_size++] = c;
    }
    std::size_t size() const { return m_size; }
    // Takes back what was written after `size`.
    void resize(std::size_t size) { m_size = std::min(size, m_size); }

private:
    void grow(std::size_t more)
    {
        m_capacity = std::max(m_capacity * 2, m_size + more);
        m_bytes.resize(static_cast<decltype(m_bytes.size())>(m_capacity));
        m_data = m_bytes.data();
    }

    Bytes& m_bytes;
    char* m_data = nullptr;
    std::size_t m_size = 0;
    std::size_t m_capacity = 0;
};

template <class Out>
void put(Out& out, std::string_view text)
{
    out.append(text.data(), text.size());
}

template <class Out>
void put(Out& out, char c)
{
    out.push_back(c);
}

// A "/" stands only inside strings in JSON text, so escaping every one of
// them is exact.
template <class Out>
void appendEscapingSlashes(Out& out, const std::string& compact)
{
    std::size_t from = 0;
    for (std::size_t slash = compact.find('/'); slash != std::string::npos; slash = compact.find('/', from)) {
        put(out, std::string_view(compact).substr(from, slash - from));
        put(out, "\\/");
        from = slash + 1;
    }
    put(out, std::string_view(compact).substr(from));
}

template <class Out>
void appendValue(Out& out, const nlohmann::json& value)
{
    appendEscapingSlashes(out, storage::encodeStoreJson(value));
}

// A string as the JSON writer writes it: plain printable ASCII as it is
// (each "/" escaped), anything else through the writer itself. One pass:
// what was put before a character that is not plain is taken back.
template <class Out>
void appendText(Out& out, const std::string& text)
{
    const auto mark = out.size();
    put(out, '"');
    const char* run = text.data();
    const char* const end = text.data() + text.size();
    for (const char* at = run; at != end; ++at) {
        const unsigned char c = static_cast<unsigned char>(*at);
        if (c == '/') {
            put(out, std::string_view(run, static_cast<std::size_t>(at - run)));
            put(out, "\\/");
            run = at + 1;
        } else if (c < 0x20 || c >= 0x7f || c == '"' || c == '\\') {
            out.resize(mark);
            appendValue(out, text);
            return;
        }
    }
    put(out, std::string_view(run, static_cast<std::size_t>(end - run)));
    put(out, '"');
}

template <class Out, class Number>
void appendNumber(Out& out, Number value)
{
    char digits[24];
    const std::to_chars_result written = std::to_chars(std::begin(digits), std::end(digits), value);
    put(out, std::string_view(digits, static_cast<std::size_t>(written.ptr - digits)));
}

// A file's decisions share a few dates, or days: a date is written out whole
// once, and within its day only the time of day changes.
const std::string& dateText(kit::Date date)
{
    thread_local double last = std::numeric_limits<double>::quiet_NaN();
    thread_local double dayStart = std::numeric_limits<double>::quiet_NaN();
    thread_local std::string text;
    const double second = std::floor(date.seconds);
    if (second == last && !text.empty())
        return text;
    if (second >= dayStart && second < dayStart + 86400.0) {
        int rest = static_cast<int>(second - dayStart);
        for (const std::size_t at : {std::size_t(11), std::size_t(14), std::size_t(17)}) {
            const int unit = at == 11 ? rest / 3600 : at == 14 ? rest / 60 : rest;
            text[at] = static_cast<char>('0' + unit / 10);
            text[at + 1] = static_cast<char>('0' + unit % 10);
            rest -= at == 11 ? unit * 3600 : at == 14 ? unit * 60 : unit;
        }
        last = second;
        return text;
    }
    text = storage::isoDateText(date);
    last = second;
    // The day is known from the text only where the text is the date (not
    // one brought into the range a file can hold).
    dayStart = std::numeric_limits<double>::quiet_NaN();
    const std::optional<kit::Date> back = storage::dateFromIsoText(text);
    if (text.size() == 20 && back && back->seconds == second) {
        const int timeOfDay = ((text[11] - '0') * 10 + (text[12] - '0')) * 3600
                              + ((text[14] - '0') * 10 + (text[15] - '0')) * 60 + (text[17] - '0') * 10
                              + (text[18] - '0');
        dayStart = second - timeOfDay;
    }
    return text;
}

// An asset decision, byte for byte as toJson() and the writer give it, made
// without building it as JSON values first: the files hold many.
template <class Out>
void appendAsset(Out& out, const PersistedAssetDecision& decision)
{
    put(out, "{\"identity\":{\"wires\":[");
    for (std::size_t i = 0; i < decision.identity.wires.size(); ++i) {
        if (i > 0)
            put(out, ',');
        appendText(out, decision.identity.wires[i]);
    }
    put(out, "]},\"rating\":");
    appendNumber(out, decision.rating);
    put(out, ",\"seq\":");
    appendNumber(out, decision.seq);
    put(out, ",\"tombstone\":");
    put(out, decision.tombstone ? "true" : "false");
    put(out, ",\"updatedAt\":");
    appendText(out, dateText(decision.updatedAt));
    put(out, ",\"updatedByDeviceId\":");
    appendText(out, decision.updatedByDeviceId);
    put(out, '}');
}

template <class Out>
void appendEntry(Out& out, const PersistedAssetDecision& decision)
{
    appendAsset(out, decision);
}

template <class Out>
void appendEntry(Out& out, const PersistedStackRecord& record)
{
    appendValue(out, record.toJson());
}

template <class Out, class Entries>
void appendList(Out& out, const Entries& entries)
{
    put(out, '[');
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (i > 0)
            put(out, ',');
        appendEntry(out, entries[i]);
    }
    put(out, ']');
}

// Written entry by entry, in the order and form toJson() gives (keys
// sorted), so that a large file never stands whole as JSON values too.
template <class Out>
void encodeEnvelope(Out& out, const ReviewDecisionsEnvelope& envelope)
{
    out.reserve(64 + envelope.assets.size() * 300 + envelope.stacks.size() * 400);
    put(out, "{\"assets\":");
    appendList(out, envelope.assets);
    put(out, ",\"deviceId\":");
    appendValue(out, envelope.deviceId);
    put(out, ",\"schemaVersion\":");
    appendValue(out, envelope.schemaVersion);
    put(out, ",\"seqCounter\":");
    appendValue(out, envelope.seqCounter);
    put(out, ",\"sourceId\":");
    appendValue(out, envelope.sourceId);
    put(out, ",\"stacks\":");
    appendList(out, envelope.stacks);
    put(out, ",\"updatedAt\":");
    nlohmann::json stamp = nlohmann::json::object();
    storage::setDate(stamp, "updatedAt", envelope.updatedAt);
    appendValue(out, stamp["updatedAt"]);
    put(out, '}');
}

} // namespace

std::string ReviewDecisionsEnvelope::encoded() const
{
    std::string out;
    {
        BufferWriter writer(out);
        encodeEnvelope(writer, *this);
    }
    return out;
}

QByteArray ReviewDecisionsEnvelope::encodedBytes() const
{
    QByteArray out;
    {
        BufferWriter writer(out);
        encodeEnvelope(writer, *this);
    }
    return out;
}

namespace {

bool plausibleWires(const std::vector<std::string>& wires)
{
    return std::all_of(wires.begin(), wires.end(),
                       [](const std::string& wire) { return storage::isPlausibleIdentityKey(wire); });
}

bool plausibleIdentities(const std::vector<DecisionIdentity>& identities)
{
    return std::all_of(identities.begin(), identities.end(),
                       [](const DecisionIdentity& identity) { return plausibleWires(identity.wires); });
}

} // namespace

std::size_t ReviewDecisionsEnvelope::dropUnsoundEntries()
{
    const std::size_t before = assets.size() + stacks.size();
    std::erase_if(assets, [](const PersistedAssetDecision& decision) {
        return decision.rating < -1 || decision.rating > 1 || !plausibleWires(decision.identity.wires)
            || !storage::isPlausibleIdentifier(decision.updatedByDeviceId);
    });
    std::erase_if(stacks, [](const PersistedStackRecord& record) {
        return !plausibleIdentities(record.memberIdentities) || !plausibleIdentities(record.recommendedIdentities)
            || !plausibleWires(record.decision.wires) || !storage::isPlausibleIdentifier(record.updatedByDeviceId);
    });
    return before - assets.size() - stacks.size();
}

namespace {

// Reads the document as it streams by: each entry of the top object's
// "assets" and "stacks" lists is read into its record as soon as it is
// whole and its JSON dropped, so that a large file never stands whole as
// JSON values. Everything else is built as JSON and read as fromJson()
// reads it.
class StreamedEnvelope : public WholeJsonValues<StreamedEnvelope> {
public:
    explicit StreamedEnvelope(std::size_t expectedEntries) { m_assets.reserve(expectedEntries); }

    ReviewDecisionsEnvelope take()
    {
        ReviewDecisionsEnvelope out = ReviewDecisionsEnvelope::fromJson(root().value_or(Json()));
        if (m_streamed[0]) {
            m_assets.shrink_to_fit();
            out.assets = std::move(m_assets);
        }
        if (m_streamed[1])
            out.stacks = std::move(m_stacks);
        return out;
    }

    // An entry of the top object's "assets" or "stacks" list, as it ends.
    bool takeWhole(const Json& value)
    {
        const int list = entryList();
        if (list < 0)
            return false;
        m_streamed[list] = true;
        const std::size_t index = list == 0 ? m_assets.size() : m_stacks.size();
        const std::string where = std::string(list == 0 ? "assets" : "stacks") + "[" + std::to_string(index) + "]";
        if (list == 0)
            m_assets.push_back(PersistedAssetDecision::fromJson(value, where));
        else
            m_stacks.push_back(PersistedStackRecord::fromJson(value, where));
        return true;
    }

private:
    // Which list of the top object a whole value belongs to: 0 assets, 1
    // stacks, -1 neither.
    int entryList() const
    {
        const auto& levels = open();
        if (levels.size() != 2 || !levels[0].value.is_object() || !levels[1].value.is_array())
            return -1;
        return levels[1].key == "assets" ? 0 : levels[1].key == "stacks" ? 1 : -1;
    }

    std::vector<PersistedAssetDecision> m_assets;
    std::vector<PersistedStackRecord> m_stacks;
    bool m_streamed[2] = {false, false};
};

} // namespace

namespace {

ReviewDecisionsEnvelope decodedStreaming(std::string_view text)
{
    // About 250 bytes an entry: the list grows once or twice, not twenty times.
    StreamedEnvelope streamed(text.size() / 256);
    if (nlohmann::json::sax_parse(text.begin(), text.end(), &streamed))
        return streamed.take();
    // Nesting beyond the bound is the platform's reason, told as it is.
    if (streamed.tooDeep())
        throw storage::StoreJsonError(platform::jsonTooDeepMessage());
    throw DecisionDamageError(DecisionDamage::of(DecisionDamage::Kind::notJson));
}

} // namespace

ReviewDecisionsEnvelope ReviewDecisionsEnvelope::decoded(std::string_view text)
{
    // A file as this system writes it: its asset decisions are read
    // straight, and the rest as any file is.
    std::optional<CanonicalAssets> canonical = readCanonicalAssets(text);
    if (!canonical)
        return decodedStreaming(text);
    std::string rest = R"({"assets":[])";
    rest.append(text.substr(canonical->end));
    ReviewDecisionsEnvelope out = decodedStreaming(rest);
    // A second "assets" key later on wins, as it does in any reader.
    if (out.assets.empty())
        out.assets = std::move(canonical->assets);
    return out;
}

namespace {

constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();

std::vector<const DecisionIdentity*> decisionIdentities(const std::vector<PersistedAssetDecision>& decisions)
{
    std::vector<const DecisionIdentity*> out;
    out.reserve(decisions.size());
    for (const auto& decision : decisions)
        out.push_back(&decision.identity);
    return out;
}

// The first copy's decisions by strong wire, for pairing in time linear in
// the number of wires: each wire's list holds the decisions that carry it,
// in list order, with a cursor past those already paired (a paired
// decision never becomes unpaired, so cursors only move forward). The lists
// lie end to end in one array.
class PairingIndex {
public:
    PairingIndex(const std::vector<PersistedAssetDecision>& decisions,
                 const std::unordered_set<std::string>& ambiguousWires)
        : m_ambiguous(ambiguousWires)
        , m_paired(decisions.size(), false)
    {
        m_listOfKey.reserve(decisions.size() * 2);
        // (list, decision) for every usable strong wire, in decision order.
        std::vector<std::pair<std::uint32_t, std::uint32_t>> carried;
        carried.reserve(decisions.size() * 3);
        for (std::size_t i = 0; i < decisions.size(); ++i) {
            const DecisionIdentity& identity = decisions[i].identity;
            for (const auto& wire : identity.wires) {
                if (!usable(identity, wire))
                    continue;
                const auto list = static_cast<std::uint32_t>(m_listOfKey.size());
                const auto [found, inserted] = m_listOfKey.tryEmplace(wire, std::uint32_t{list});
                // A wire written twice in one identity lists the decision once.
                if (!inserted && alreadyListed(carried, *found, i))
                    continue;
                carried.emplace_back(*found, static_cast<std::uint32_t>(i));
            }
        }
        // Counting sort by list keeps each list in decision order.
        m_start.assign(m_listOfKey.size() + 1, 0);
        for (const auto& [list, decision] : carried)
            ++m_start[list + 1];
        for (std::size_t list = 0; list < m_listOfKey.size(); ++list)
            m_start[list + 1] += m_start[list];
        m_cursor.assign(m_start.begin(), m_start.end() - 1);
        m_entries.resize(carried.size());
        std::vector<std::size_t> next = m_cursor;
        for (const auto& [list, decision] : carried)
            m_entries[next[list]++] = decision;
    }

    // The earliest unpaired decision sharing a usable strong wire, marked
    // paired; kNone when there is none.
    std::size_t take(const DecisionIdentity& identity)
    {
        std::size_t best = kNone;
        for (const auto& wire : identity.wires) {
            if (!usable(identity, wire))
                continue;
            const std::uint32_t* list = m_listOfKey.find(wire);
            if (!list)
                continue;
            std::size_t& cursor = m_cursor[*list];
            const std::size_t end = m_start[*list + 1];
            while (cursor < end && m_paired[m_entries[cursor]])
                ++cursor;
            if (cursor < end)
                best = std::min<std::size_t>(best, m_entries[cursor]);
        }
        if (best != kNone)
            m_paired[best] = true;
        return best;
    }

    bool isPaired(std::size_t index) const { return m_paired[index]; }

private:
    bool usable(const DecisionIdentity& identity, const std::string& wire) const
    {
        return identity.countsForMatching(wire)
               && (m_ambiguous.empty() || !m_ambiguous.contains(kit::composedText(wire)));
    }

    // Whether the decision is already on the list (one identity holding
    // two wires that compose alike); only the decision's own entries need
    // looking at.
    static bool alreadyListed(const std::vector<std::pair<std::uint32_t, std::uint32_t>>& carried, std::uint32_t list,
                              std::size_t decision)
    {
        for (auto it = carried.rbegin(); it != carried.rend() && it->second == decision; ++it) {
            if (it->first == list)
                return true;
        }
        return false;
    }

    const std::unordered_set<std::string>& m_ambiguous;
    storage::IdentityKeyMap<std::uint32_t> m_listOfKey;
    // List n holds m_entries[m_start[n]] up to m_start[n + 1].
    std::vector<std::size_t> m_start;
    std::vector<std::uint32_t> m_entries;
    std::vector<std::size_t> m_cursor;
    std::vector<bool> m_paired;
};

// Whether the candidate replaces the entry filed under the same key: the
// later decision wins, then the greater device identifier; the entry stays
// on a full tie.
bool replacesEntry(const PersistedStackRecord& candidate, const PersistedStackRecord& entry)
{
    if (candidate.updatedAt != entry.updatedAt)
        return candidate.updatedAt > entry.updatedAt;
    return kit::compareTexts(candidate.updatedByDeviceId, entry.updatedByDeviceId) > 0;
}

} // namespace

ReviewDecisionsEnvelope mergeReviewDecisionEnvelopes(const ReviewDecisionsEnvelope& first,
                                                     const ReviewDecisionsEnvelope& second)
{
    ReviewDecisionsEnvelope out;
    out.schemaVersion = ReviewDecisionsEnvelope::currentSchemaVersion;
    out.sourceId = first.sourceId.empty() ? second.sourceId : first.sourceId;
    out.updatedAt = std::max(first.updatedAt, second.updatedAt);
    out.deviceId = second.updatedAt > first.updatedAt ? second.deviceId : first.deviceId;
    out.seqCounter = std::max(first.seqCounter, second.seqCounter);

    // A root path that two photos of one machine share names neither of
    // them. Computed per copy: the same card seen on two machines is one
    // photo, not an ambiguity.
    std::unordered_set<std::string> ambiguous = DecisionIdentity::sharedRelativePaths(decisionIdentities(first.assets));
    for (auto& wire : DecisionIdentity::sharedRelativePaths(decisionIdentities(second.assets)))
        ambiguous.insert(std::move(wire));

    PairingIndex index(first.assets, ambiguous);
    out.assets.reserve(first.assets.size() + second.assets.size());
    for (const auto& decision : second.assets) {
        const std::size_t match = index.take(decision.identity);
        if (match == kNone)
            out.assets.push_back(decision);
        else
            out.assets.push_back(mergeAssetDecisions(first.assets[match], decision));
    }
    for (std::size_t i = 0; i < first.assets.size(); ++i) {
        if (!index.isPaired(i))
            out.assets.push_back(first.assets[i]);
    }

    // Stacks in the order their keys were first entered.
    std::unordered_map<std::string, std::size_t> slotByKey;
    slotByKey.reserve(first.stacks.size() + second.stacks.size());
    auto enter = [&](const PersistedStackRecord& record) {
        PersistedStackRecord keyed = record;
        keyed.stackKey = record.effectiveKey();
        const auto [it, inserted] = slotByKey.try_emplace(kit::composedText(keyed.stackKey), out.stacks.size());
        if (inserted)
            out.stacks.push_back(std::move(keyed));
        else if (replacesEntry(keyed, out.stacks[it->second]))
            out.stacks[it->second] = std::move(keyed);
    };
    for (const auto& record : first.stacks)
        enter(record);
    for (const auto& record : second.stacks)
        enter(record);
    return out;
}

} // namespace pq::decisions
