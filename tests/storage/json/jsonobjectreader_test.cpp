/*
 * Checks how a reader over a parsed JSON object turns keys into typed C++ values, and what it says
 * when a value does not fit. One constant document feeds the tests, so a case is a key in that
 * document plus the value or message expected. Required reads throw StoreJsonError for a missing
 * key, while the optional ones give an empty result for it. Messages start with the place of the
 * value, built from the prefix given to the reader and the key, so the expected strings are
 * compared whole.
 */
#include "storage/json/jsonobjectreader.h"

#include <cstdint>
#include <functional>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace pq::storage {
namespace {

using nlohmann::json;

enum class Colour { red, green };

// A raw value without a match gives nullopt, which rawValue turns into the "unknown value" error
// expected for "badColour".
std::optional<Colour> colourFromRaw(std::string_view raw)
{
    if (raw == "red")
        return Colour::red;
    if (raw == "green")
        return Colour::green;
    return std::nullopt;
}

// The message of the error the call throws; empty when it throws none.
template <class F>
std::string failure(F&& call)
{
    // Only StoreJsonError is caught. Another exception type leaves the helper and fails the test,
    // and a call that does not throw gives "", which matches none of the expected messages.
    try {
        call();
    } catch (const StoreJsonError& error) {
        return error.what();
    }
    return {};
}

// "big" is INT64_MAX and "huge" is one more, so "huge" parses as an unsigned number that does not
// fit std::int64_t. "intFloat" is held as a floating-point value although it is whole.
const json kDocument = json::parse(R"({
    "text": "a", "int": 5, "intFloat": 5.0, "negative": -7, "half": 5.5, "huge": 9223372036854775808,
    "big": 9223372036854775807, "flag": true, "real": 0.25, "date": "2026-12-12T10:20:30Z",
    "fraction": "2026-12-12T10:20:30.5Z", "list": ["x", "y"], "mixed": ["x", 1], "nothing": null,
    "colour": "green", "badColour": "blue", "object": {"inner": 1}, "unknown": {"ignored": [1, 2]}
})");

TEST(JsonObjectReader, ReadsEveryType)
{
    const JsonObjectReader r(kDocument);
    EXPECT_EQ(r.text("text"), "a");
    EXPECT_EQ(r.integer("int"), 5);
    // Being whole is what counts, not how the number is spelled: 5.0 reads as 5, while 5.5 is
    // refused further down.
    EXPECT_EQ(r.integer("intFloat"), 5);
    EXPECT_EQ(r.integer("negative"), -7);
    EXPECT_EQ(r.integer("big"), INT64_MAX);
    EXPECT_TRUE(r.boolean("flag"));
    EXPECT_EQ(r.number("real"), 0.25);
    EXPECT_EQ(r.number("int"), 5.0);
    EXPECT_EQ(r.date("date").seconds, 1797070830);
    EXPECT_EQ(r.texts("list"), (std::vector<std::string>{"x", "y"}));
    EXPECT_EQ(r.rawValue<Colour>("colour", colourFromRaw), Colour::green);
    EXPECT_EQ(r.object("object").at("inner"), 1);
    EXPECT_EQ(r.array("list").size(), 2u);
}

TEST(JsonObjectReader, OptionalKeysMayBeAbsentOrNull)
{
    const JsonObjectReader r(kDocument);
    // A null value and a key that is not there must give the same result from each optional
    // getter.
    for (const char* key : {"nothing", "absent"}) {
        SCOPED_TRACE(key);
        EXPECT_EQ(r.optionalText(key), std::nullopt);
        EXPECT_EQ(r.optionalInteger(key), std::nullopt);
        EXPECT_EQ(r.optionalBoolean(key), std::nullopt);
        EXPECT_EQ(r.optionalNumber(key), std::nullopt);
        EXPECT_EQ(r.optionalDate(key), std::nullopt);
        EXPECT_EQ(r.optionalTexts(key), std::nullopt);
        // Arrays and objects come back as pointers, so absence is nullptr here rather than
        // nullopt.
        EXPECT_EQ(r.optionalArray(key), nullptr);
        EXPECT_EQ(r.optionalObject(key), nullptr);
    }
    EXPECT_EQ(r.optionalText("text"), "a");
    EXPECT_EQ(r.optionalDate("date")->seconds, 1797070830);
    // Present but wrong is still wrong.
    EXPECT_THROW(r.optionalText("int"), StoreJsonError);
    EXPECT_THROW(r.optionalDate("fraction"), StoreJsonError);
}

TEST(JsonObjectReader, WrongOrMissingValuesFailWithTheirPlace)
{
    // The second argument is the reader's own place, put in front of the key in each message
    // below.
    const JsonObjectReader r(kDocument, "groups[2]");
    struct Case {
        std::function<void()> call;
        const char* message;
    };
    // The lambdas capture the reader by reference, so it has to be declared before the table. For
    // an array the message also names the element: "mixed" holds "x" at 0 and 1 at 1, hence
    // mixed[1].
    const Case cases[] = {
        {[&] { r.text("absent"); }, "groups[2].absent: missing"},
        {[&] { r.text("nothing"); }, "groups[2].nothing: missing"},
        {[&] { r.text("int"); }, "groups[2].int: expected text, got number"},
        {[&] { r.integer("half"); }, "groups[2].half: expected a whole number, got 5.5"},
        {[&] { r.integer("huge"); }, "groups[2].huge: expected a whole number, got 9223372036854775808"},
        {[&] { r.integer("text"); }, "groups[2].text: expected a whole number, got \"a\""},
        {[&] { r.boolean("int"); }, "groups[2].int: expected true or false, got number"},
        {[&] { r.number("flag"); }, "groups[2].flag: expected a number, got boolean"},
        {[&] { r.date("fraction"); },
         "groups[2].fraction: expected an ISO-8601 date in whole seconds, got \"2026-12-12T10:20:30.5Z\""},
        {[&] { r.texts("mixed"); }, "groups[2].mixed[1]: expected text, got number"},
        {[&] { r.texts("text"); }, "groups[2].text: expected an array, got string"},
        {[&] { r.object("list"); }, "groups[2].list: expected an object, got array"},
        {[&] { r.rawValue<Colour>("badColour", colourFromRaw); }, "groups[2].badColour: unknown value \"blue\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(failure(c.call), c.message);
    }
}

TEST(JsonObjectReader, OnlyObjectsAreRead)
{
    // Without a place the root is called "document" in its own error, but that word is not put in
    // front of keys: the same kind of reader gives "groups[3]" below.
    EXPECT_EQ(failure([] { JsonObjectReader(json::array()); }), "document: expected an object, got array");
    EXPECT_EQ(failure([] { JsonObjectReader(json(3), "groups[0]"); }), "groups[0]: expected an object, got number");
    const JsonObjectReader r(kDocument);
    EXPECT_EQ(r.elementWhere("groups", 3), "groups[3]");
    // A nested reader gets its place from the parent's where(), which is how "object" and "inner"
    // join to "object.inner".
    const JsonObjectReader nested(r.object("object"), r.where("object"));
    EXPECT_EQ(failure([&] { nested.text("inner"); }), "object.inner: expected text, got number");
}

} // namespace
} // namespace pq::storage
