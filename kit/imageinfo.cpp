/*
 * Turns the analysis record of an image into JSON and back, and measures how far apart two stored
 * feature prints are. Writing passes floating-point values through a finiteness check, while
 * reading goes through small typed readers that throw ImageInfoJsonError with the key name, so
 * both directions must agree on key names and on the nested rectangle layout. A feature print
 * travels as bytes: floats are packed little-endian, put into JSON as Base64, decoded on reading
 * and compared straight from the bytes. The functions share no mutable state, so they need no
 * order of calls.
 */
#include "kit/imageinfo.h"

#include <array>
#include <bit>
#include <cmath>
#include <cstring>

#include <nlohmann/json.hpp>

namespace pq::kit {

using nlohmann::json;

// Works on edges rather than sizes: {0, 0, 2, 2} and {5, 1, 1, 1} give right edge 6 and bottom
// edge 2, hence {0, 0, 6, 2}. A default Rect is not neutral here; it counts as a point at the
// origin and stretches the result to it.
Rect Rect::united(const Rect& o) const
{
    const double minX = std::min(x, o.x);
    const double minY = std::min(y, o.y);
    const double maxX = std::max(x + width, o.x + o.width);
    const double maxY = std::max(y + height, o.y + o.height);
    return Rect{minX, minY, maxX - minX, maxY - minY};
}

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The JSON library writes NaN and infinity as null, which reading would then reject for a required
// key or take as unset for an optional one. Throwing here keeps such a value from being lost
// silently.
double finite(double value, const char* key)
{
    if (!std::isfinite(value))
        throw ImageInfoJsonError(std::string("cannot encode a non-finite number for \"") + key + "\"");
    return value;
}

// Nested pairs, position first and then size: x 1, y 2, width 3, height 4 becomes [[1.0, 2.0],
// [3.0, 4.0]]. readRect expects exactly this shape, so the two must change together.
json rectJson(const Rect& r)
{
    return json::array({json::array({finite(r.x, "rect"), finite(r.y, "rect")}),
                        json::array({finite(r.width, "rect"), finite(r.height, "rect")})});
}

// Being noreturn lets the readers end in a call to it without returning a value. The key is quoted
// in front of the reason, as in "is_hidden": missing.
[[noreturn]] void fail(const char* key, const char* what)
{
    throw ImageInfoJsonError(std::string("\"") + key + "\": " + what);
}

double readNumber(const json& v, const char* key)
{
    if (!v.is_number())
        fail(key, "expected a number");
    return v.get<double>();
}

// Accepts whole numbers written as floats too, so 3.0 reads as 3 while 2.5 is refused.
std::int64_t readInteger(const json& v, const char* key)
{
    if (v.is_number_integer())
        return v.get<std::int64_t>();
    if (v.is_number_float()) {
        const double d = v.get<double>();
        // The bound lies just below 2^63, about 9.22e18, because casting a double outside the
        // 64-bit range is undefined behaviour.
        if (std::isfinite(d) && std::trunc(d) == d && std::fabs(d) < 9.2e18)
            return static_cast<std::int64_t>(d);
    }
    fail(key, "expected an integer");
}

bool readBool(const json& v, const char* key)
{
    if (!v.is_boolean())
        fail(key, "expected true or false");
    return v.get<bool>();
}

Rect readRect(const json& v, const char* key)
{
    if (!v.is_array() || v.size() != 2 || !v[0].is_array() || v[0].size() != 2 || !v[1].is_array()
        || v[1].size() != 2)
        fail(key, "expected [[x, y], [width, height]]");
    return Rect{readNumber(v[0][0], key), readNumber(v[0][1], key), readNumber(v[1][0], key),
                readNumber(v[1][1], key)};
}

// The value of an optional key, or null when missing or null.
const json* optionalKey(const json& object, const char* key)
{
    auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return nullptr;
    return &*it;
}

// A key that is present but null is returned as it is; the typed reader called on it then rejects
// it. Only a key that is absent is reported as missing.
const json& requiredKey(const json& object, const char* key)
{
    auto it = object.find(key);
    if (it == object.end())
        fail(key, "missing");
    return *it;
}

// Copies through memcpy because the bytes carry no alignment guarantee for a float, then swaps on
// big-endian machines since the stored form is little-endian.
inline float loadFloat(const std::uint8_t* p)
{
    std::uint32_t bits;
    std::memcpy(&bits, p, 4);
    if constexpr (std::endian::native == std::endian::big)
        bits = __builtin_bswap32(bits);
    return std::bit_cast<float>(bits);
}

} // namespace

json ImageInfo::toJson() const
{
    json o = json::object();
    o["quality_score"] = finite(qualityScore, "quality_score");
    json faces = json::array();
    for (const Rect& r : faceRects)
        faces.push_back(rectJson(r));
    o["face_rects"] = std::move(faces);
    o["is_hidden"] = isHidden;
    // Unset optionals leave their key out altogether, which fromJson reads back as unset.
    if (isFavorite)
        o["is_favorite"] = *isFavorite;
    if (aestheticsScore)
        o["aesthetics_score"] = finite(*aestheticsScore, "aesthetics_score");
    if (isUtility)
        o["is_utility"] = *isUtility;
    if (featurePrint)
        o["feature_print"] = base64Encode(*featurePrint);
    if (featurePrintRevision)
        o["feature_print_revision"] = *featurePrintRevision;
    if (salientRect)
        o["salient_rect"] = rectJson(*salientRect);
    if (faceCaptureQuality)
        o["face_capture_quality"] = finite(*faceCaptureQuality, "face_capture_quality");
    if (sceneLabels)
        o["scene_labels"] = *sceneLabels;
    if (analysisVersion)
        o["analysis_version"] = *analysisVersion;
    return o;
}

// Fills a local record, so a throw at any key discards what was read so far. Keys it does not know
// are ignored.
ImageInfo ImageInfo::fromJson(const json& o)
{
    if (!o.is_object())
        throw ImageInfoJsonError("analysis record: expected an object");
    ImageInfo info;
    info.qualityScore = readNumber(requiredKey(o, "quality_score"), "quality_score");
    const json& faces = requiredKey(o, "face_rects");
    if (!faces.is_array())
        fail("face_rects", "expected an array");
    for (const json& r : faces)
        info.faceRects.push_back(readRect(r, "face_rects"));
    info.isHidden = readBool(requiredKey(o, "is_hidden"), "is_hidden");

    if (const json* v = optionalKey(o, "is_favorite"))
        info.isFavorite = readBool(*v, "is_favorite");
    if (const json* v = optionalKey(o, "aesthetics_score"))
        info.aestheticsScore = readNumber(*v, "aesthetics_score");
    if (const json* v = optionalKey(o, "is_utility"))
        info.isUtility = readBool(*v, "is_utility");
    if (const json* v = optionalKey(o, "feature_print")) {
        if (!v->is_string())
            fail("feature_print", "expected Base64 text");
        // The string check must come first: get_ref on another type would throw the library's own
        // exception instead of ImageInfoJsonError.
        auto bytes = base64Decode(v->get_ref<const std::string&>());
        if (!bytes)
            fail("feature_print", "malformed Base64 text");
        info.featurePrint = std::move(*bytes);
    }
    if (const json* v = optionalKey(o, "feature_print_revision"))
        info.featurePrintRevision = readInteger(*v, "feature_print_revision");
    if (const json* v = optionalKey(o, "salient_rect"))
        info.salientRect = readRect(*v, "salient_rect");
    if (const json* v = optionalKey(o, "face_capture_quality"))
        info.faceCaptureQuality = readNumber(*v, "face_capture_quality");
    if (const json* v = optionalKey(o, "scene_labels")) {
        if (!v->is_array())
            fail("scene_labels", "expected an array of texts");
        std::vector<std::string> labels;
        for (const json& label : *v) {
            if (!label.is_string())
                fail("scene_labels", "expected an array of texts");
            labels.push_back(label.get<std::string>());
        }
        info.sceneLabels = std::move(labels);
    }
    if (const json* v = optionalKey(o, "analysis_version"))
        info.analysisVersion = readInteger(*v, "analysis_version");
    return info;
}

std::optional<double> ImageInfo::featurePrintDistance(const ImageInfo* a, const ImageInfo* b)
{
    if (!a || !b || !a->featurePrint || !b->featurePrint)
        return std::nullopt;
    // A print without a revision is never compared, not even with another that lacks one.
    if (!a->featurePrintRevision || !b->featurePrintRevision || *a->featurePrintRevision != *b->featurePrintRevision)
        return std::nullopt;
    const auto& pa = *a->featurePrint;
    const auto& pb = *b->featurePrint;
    // Empty prints yield nothing rather than a distance of 0, which would look like a perfect
    // match.
    if (pa.size() != pb.size() || pa.empty())
        return std::nullopt;

    // Counts whole floats. With 23 components the loops below take one block of 16, one of 4 and
    // three singles, all sharing the index i.
    const std::size_t n = pa.size() / 4;
    const std::uint8_t* x = pa.data();
    const std::uint8_t* y = pb.data();
    std::size_t i = 0;
    double sum = 0.0;
    // Blocks of 16, then 4, then singles; squares always in 64 bits.
    for (; i + 16 <= n; i += 16) {
        float fa[16], fb[16];
        if constexpr (std::endian::native == std::endian::little) {
            std::memcpy(fa, x + 4 * i, sizeof fa);
            std::memcpy(fb, y + 4 * i, sizeof fb);
        } else {
            for (std::size_t k = 0; k < 16; ++k) {
                fa[k] = loadFloat(x + 4 * (i + k));
                fb[k] = loadFloat(y + 4 * (i + k));
            }
        }
        double block[4] = {0, 0, 0, 0};
        for (std::size_t k = 0; k < 16; ++k) {
            // The subtraction is done in float and only its result is widened, as in the two loops
            // below; widening first could change the distance slightly.
            const double d = static_cast<double>(fb[k] - fa[k]);
            // Component k adds to partial sum k mod 4, so 1, 5, 9 and 13 share one. Floating-point
            // addition depends on order, so regrouping can alter the last bits.
            block[k & 3] += d * d;
        }
        sum += (block[0] + block[1]) + (block[2] + block[3]);
    }
    for (; i + 4 <= n; i += 4) {
        double block = 0.0;
        for (std::size_t k = 0; k < 4; ++k) {
            const double d = static_cast<double>(loadFloat(y + 4 * (i + k)) - loadFloat(x + 4 * (i + k)));
            block += d * d;
        }
        sum += block;
    }
    for (; i < n; ++i) {
        const double d = static_cast<double>(loadFloat(y + 4 * i) - loadFloat(x + 4 * i));
        sum += d * d;
    }
    return std::sqrt(sum);
}

std::vector<std::uint8_t> packFeaturePrint(const float* values, std::size_t count)
{
    std::vector<std::uint8_t> bytes(count * 4);
    for (std::size_t i = 0; i < count; ++i) {
        std::uint32_t bits = std::bit_cast<std::uint32_t>(values[i]);
        if constexpr (std::endian::native == std::endian::big)
            bits = __builtin_bswap32(bits);
        std::memcpy(bytes.data() + 4 * i, &bits, 4);
    }
    return bytes;
}

// Whole floats only: 10 bytes give two values and the last two bytes are ignored.
std::vector<float> unpackFeaturePrint(const std::vector<std::uint8_t>& bytes)
{
    std::vector<float> values(bytes.size() / 4);
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = loadFloat(bytes.data() + 4 * i);
    return values;
}

std::string base64Encode(const std::vector<std::uint8_t>& bytes)
{
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const std::uint32_t v = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += kAlphabet[v & 63];
    }
    const std::size_t rest = bytes.size() - i;
    // One or two bytes left over still make a full group of four characters. The single byte 0x4D
    // gives sextets 19 and 16, hence "TQ=="; 0x4D 0x61 gives "TWE=".
    if (rest) {
        std::uint32_t v = bytes[i] << 16;
        if (rest == 2)
            v |= bytes[i + 1] << 8;
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

// Empty text decodes to an empty vector, not to a failure.
std::optional<std::vector<std::uint8_t>> base64Decode(const std::string& text)
{
    if (text.size() % 4 != 0)
        return std::nullopt;
    // Sextet of each character, -1 for characters outside the alphabet.
    static const auto table = [] {
        std::array<std::int8_t, 256> t;
        t.fill(-1);
        // The index goes through unsigned char because a plain char may be negative; the lookups
        // below read the text as unsigned char for the same reason.
        for (int i = 0; i < 64; ++i)
            t[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::int8_t>(i);
        return t;
    }();
    const std::size_t groups = text.size() / 4;
    std::size_t padding = 0;
    if (groups) {
        if (text[text.size() - 1] == '=')
            ++padding;
        if (text[text.size() - 2] == '=') {
            if (!padding)
                return std::nullopt; // data after padding
            ++padding;
        }
    }
    // Sized exactly up front, and the writes below must match it: "TQ==" has one group and two
    // padding characters, so one byte.
    std::vector<std::uint8_t> out(groups * 3 - padding);
    const auto* in = reinterpret_cast<const unsigned char*>(text.data());
    std::uint8_t* o = out.data();
    for (std::size_t g = 0; g < groups; ++g, in += 4) {
        const bool last = g + 1 == groups;
        const int a = table[in[0]];
        const int b = table[in[1]];
        // Padding counts as zero only at the end of the last group. Anywhere else '=' maps to -1
        // and fails the check below.
        const int c = last && padding >= 2 ? 0 : table[in[2]];
        const int d = last && padding >= 1 ? 0 : table[in[3]];
        // Valid sextets are 0 to 63, so the combined value is negative exactly when at least one
        // of them is -1.
        if ((a | b | c | d) < 0)
            return std::nullopt;
        const std::uint32_t bits = (a << 18) | (b << 12) | (c << 6) | d;
        *o++ = static_cast<std::uint8_t>(bits >> 16);
        if (!last || padding < 2)
            *o++ = static_cast<std::uint8_t>(bits >> 8);
        if (!last || padding < 1)
            *o++ = static_cast<std::uint8_t>(bits);
    }
    return out;
}

} // namespace pq::kit
