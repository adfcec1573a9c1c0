/*
 * Checks the JSON helpers that stored files rely on: encoding, parsing, writing to disk, and the
 * date text used inside them. Encoding is compared byte for byte, so key order and the absence of
 * blanks are part of what is fixed here. Dates go both ways: reading accepts one strict form in
 * whole seconds, and writing must produce text that this same reader accepts, even for values
 * outside the range it can express. Optional values are written as a key or left out, never as
 * null.
 */
#include "storage/json/storejson.h"

#include <cmath>
#include <limits>

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/core/jsonfile.h"

namespace pq::storage {
namespace {

using nlohmann::json;

TEST(StoreJson, EncodesCompactlyWithSortedKeys)
{
    // Keys are added out of order on purpose. They sort by byte value, so "Mid" with its capital
    // comes before "alpha", while the array keeps its order "b", "a".
    json value = json::object();
    value["zeta"] = 1;
    value["alpha"] = json::array({"b", "a"});
    value["Mid"] = json::object({{"y", true}, {"x", nullptr}});
    EXPECT_EQ(encodeStoreJson(value), R"({"Mid":{"x":null,"y":true},"alpha":["b","a"],"zeta":1})");
}

// A name from a file system that is not UTF-8 must not make the save fail:
// the strict encoder would throw on every later save.
TEST(StoreJson, InvalidUtf8IsReplacedNotThrown)
{
    // The bytes FF and FE occur nowhere in valid UTF-8. Each one becomes its own U+FFFD (EF BF
    // BD), so two replacements are expected, and the valid "é" next to them must pass unchanged.
    const json value = json::object({{"name", std::string("IMG_\xff\xfe.jpg")}, {"ok", "caf\xc3\xa9"}});
    // Shows that this value does make the strict encoder throw; otherwise the checks after it
    // would prove nothing.
    EXPECT_THROW((void)value.dump(), json::type_error);
    std::string text;
    ASSERT_NO_THROW(text = encodeStoreJson(value));
    EXPECT_EQ(text, "{\"name\":\"IMG_\xef\xbf\xbd\xef\xbf\xbd.jpg\",\"ok\":\"caf\xc3\xa9\"}");
    EXPECT_EQ(parseStoreJson(text).at("name"), "IMG_\xef\xbf\xbd\xef\xbf\xbd.jpg");

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("store.json"));
    ASSERT_NO_THROW(writeStoreJsonFile(path, value));
    const auto read = platform::readJsonFile(path);
    ASSERT_TRUE(read.isOk());
    EXPECT_EQ(read.value.at("ok"), "caf\xc3\xa9");
    // No ".tmp" file may stay beside the target once the write has returned.
    EXPECT_FALSE(QFile::exists(path + QStringLiteral(".tmp")));
}

TEST(StoreJson, ParseFailsWithStoreError)
{
    // The last text is well-formed JSON around a byte that is not UTF-8. Replacement happens when
    // encoding; parsing refuses such bytes.
    for (const char* text : {"", "{", "{\"a\":}", "[1,]", "\"\xff\""}) {
        SCOPED_TRACE(text);
        EXPECT_THROW(parseStoreJson(text), StoreJsonError);
    }
    EXPECT_EQ(parseStoreJson(" {\"a\": [1, 2]} ").at("a").size(), 2u);
}

TEST(StoreJson, DatesReadOnlyInWholeSeconds)
{
    struct Case {
        const char* text;
        std::optional<double> seconds;
    };
    // An offset is taken off to reach UTC: 12:20:30+02:00 and 08:20:30-02:00 are both 10:20:30Z.
    // 29 February is accepted for 2024, a leap year, and refused for 2025.
    const Case cases[] = {
        {"2026-12-12T10:20:30Z", 1797070830},
        {"1970-01-01T00:00:00Z", 0},
        {"1969-12-31T23:59:59Z", -1},
        {"2026-12-12T12:20:30+02:00", 1797070830},
        {"2026-12-12T08:20:30-02:00", 1797070830},
        {"2024-02-29T00:00:00Z", 1709164800},
        {"2026-12-12T10:20:30.5Z", std::nullopt},   // fractional second
        {"2026-12-12T10:20:30.000Z", std::nullopt}, // even a zero fraction
        {"2026-12-12T10:20:30z", std::nullopt},
        {"2026-12-12t10:20:30Z", std::nullopt},
        {"2026-12-12T10:20:30", std::nullopt},      // no zone
        {"2026-12-12T10:20:30+0200", std::nullopt}, // offset without colon
        {"2026-12-12 10:20:30Z", std::nullopt},
        {"2026-12-12", std::nullopt},
        {"2025-02-29T00:00:00Z", std::nullopt},
        {"2026-13-01T00:00:00Z", std::nullopt},
        {"2026-12-12T24:00:00Z", std::nullopt},
        {" 2026-12-12T10:20:30Z", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto date = dateFromIsoText(c.text);
        // Stops at the first mismatch, so *c.seconds below is reached only when both sides hold a
        // value.
        ASSERT_EQ(date.has_value(), c.seconds.has_value());
        if (date) {
            EXPECT_EQ(date->seconds, *c.seconds);
        }
    }
}

TEST(StoreJson, DatesWrittenInWholeSecondsUtc)
{
    struct Case {
        double seconds;
        const char* text;
    };
    // Rounding goes down, not towards zero: -0.5 becomes -1, which is 23:59:59 on the last day of
    // 1969. Infinity is held at the upper end like 1e15, and NaN, which has no order, becomes the
    // epoch.
    const Case cases[] = {
        {1797070830.0, "2026-12-12T10:20:30Z"},
        {1797070830.999, "2026-12-12T10:20:30Z"}, // the fraction is dropped
        {-0.5, "1969-12-31T23:59:59Z"},            // towards the past
        {0.0, "1970-01-01T00:00:00Z"},
        // Beyond four-digit years: the nearest date that reads back.
        {1e15, "9999-12-31T23:59:59Z"},
        {-1e15, "0000-01-01T00:00:00Z"},
        {std::numeric_limits<double>::infinity(), "9999-12-31T23:59:59Z"},
        {std::numeric_limits<double>::quiet_NaN(), "1970-01-01T00:00:00Z"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seconds);
        const std::string text = isoDateText(kit::Date{c.seconds});
        EXPECT_EQ(text, c.text);
        // What is written has to be readable again, which is why years are held within 0000 to
        // 9999.
        EXPECT_TRUE(dateFromIsoText(text).has_value());
    }
    // Gives the value a date has after being written and read, here without the 0.75, so it can be
    // compared with a loaded one.
    EXPECT_EQ(storedDate(kit::Date{1797070830.75}).seconds, 1797070830.0);
}

TEST(StoreJson, OptionalKeysAreLeftOutWhenAbsent)
{
    json object = json::object();
    // An empty optional adds no key at all, so the object is still "{}" after five calls.
    setOptional(object, "text", std::optional<std::string>());
    setOptional(object, "count", std::optional<std::int64_t>());
    setOptional(object, "flag", std::optional<bool>());
    setOptional(object, "number", std::optional<double>());
    setOptionalDate(object, "date", std::nullopt);
    EXPECT_EQ(encodeStoreJson(object), "{}");

    setOptional(object, "text", std::optional<std::string>("x"));
    setOptional(object, "count", std::optional<std::int64_t>(-3));
    // false is a value and must be written; only an empty optional leaves the key out.
    setOptional(object, "flag", std::optional<bool>(false));
    setOptional(object, "number", std::optional<double>(0.5));
    // 0.25 drops to second 0 and 60 is one minute past the epoch, which gives the two date texts
    // expected below.
    setOptionalDate(object, "date", kit::Date{0.25});
    setDate(object, "at", kit::Date{60});
    EXPECT_EQ(encodeStoreJson(object), R"({"at":"1970-01-01T00:01:00Z","count":-3,"date":"1970-01-01T00:00:00Z",)"
                                       R"("flag":false,"number":0.5,"text":"x"})");
}

} // namespace
} // namespace pq::storage
