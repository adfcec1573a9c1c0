// Every reader of a file this system stores, or finds in the synced folder,
// given hostile text: nested a hundred thousand and a million levels deep
// (arrays, objects, both, closed and not, alone and inside a sound file),
// huge, cut short at every few bytes, and bytes that are no text at all.
// Each reader answers (a value, none, or its error) and never crashes.
#include <cstdint>
#include <exception>
#include <functional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "decisions/reviewdecisionscodec.h"
#include "decisions/reviewdecisionsenvelope.h"
#include "decisions/reviewdecisionssalvage.h"
#include "decisions/unseendecisionholds.h"
#include "platform/core/boundedjson.h"
#include "platform/core/jsonfile.h"
#include "stats/cleanupstatscodec.h"
#include "stats/store/deletedpersonstatsstore.h"
#include "stats/upload/cleanupsharepayload.h"
#include "storage/dedup/dedupcacheenvelope.h"
#include "storage/json/storejson.h"
#include "storage/places/placenamesfile.h"

namespace {

// One input for the readers. `name` labels a failure through SCOPED_TRACE, and `text` carries its
// own length, so it may contain NUL bytes.
struct HostileText {
    std::string name;
    std::string text;
    // Too deep for any reader: each must refuse it.
    bool tooDeep = false;
};

std::string repeated(std::string_view part, std::size_t times)
{
    std::string out;
    // Reserving first avoids repeated regrowth: a six-byte part a million times over is 6 MB in
    // one allocation.
    out.reserve(part.size() * times);
    for (std::size_t i = 0; i < times; ++i)
        out.append(part);
    return out;
}

const std::string& soundDecisions()
{
    // Must end in the closing brace with nothing after it, because insideSound() removes exactly
    // one character to reopen the object. The text is built once and returned by reference, so
    // callers may hold on to it.
    static const std::string text =
        R"({"assets":[{"identity":{"wires":["path:/p/IMG_0001.jpg","relpath:IMG_0001.jpg"]},"rating":0,"seq":1,)"
        R"("tombstone":false,"updatedAt":"2026-01-01T00:00:00Z","updatedByDeviceId":"DEV"}],"deviceId":"DEV",)"
        R"("schemaVersion":1,"seqCounter":1,"sourceId":"apple.photos","stacks":[],"updatedAt":"2026-01-01T00:00:00Z"})";
    return text;
}

// Inside a sound file, as the value of a key after its entries.
std::string insideSound(const std::string& value)
{
    std::string text = soundDecisions();
    // Drops the final brace so another key can be added. With the value `[]` the text ends in
    // `"stacks":[],"updatedAt":"...","extra":[]}`, and the value sits one level below the root.
    text.pop_back();
    return text + ",\"extra\":" + value + "}";
}

std::vector<HostileText> hostileTexts()
{
    std::vector<HostileText> texts;
    // 257 is one level past the 256 accepted further down, so it pins the limit itself; the two
    // large depths would exhaust the stack of a parser that recursed once per level.
    for (const std::size_t depth : {std::size_t(257), std::size_t(100000), std::size_t(1000000)}) {
        const std::string n = std::to_string(depth);
        const std::string arrays = repeated("[", depth) + repeated("]", depth);
        const std::string objects = repeated("{\"a\":", depth) + "0" + repeated("}", depth);
        texts.push_back({"arrays " + n + " deep", arrays, true});
        texts.push_back({"objects " + n + " deep", objects, true});
        // Each repetition opens an array and an object, so 257 repetitions nest 514 levels.
        texts.push_back({"arrays and objects " + n + " deep", repeated("[{\"a\":", depth) + "0" + repeated("}]", depth),
                         true});
        // Without closing brackets the text is also malformed. It must still be refused for its
        // depth, so the depth has to be noticed before the missing end is.
        texts.push_back({"arrays " + n + " deep, never closed", repeated("[", depth), true});
        texts.push_back({"objects " + n + " deep, never closed", repeated("{\"a\":", depth), true});
        texts.push_back({"arrays " + n + " deep in a sound decisions file", insideSound(arrays), true});
        // The root object and the assets array add two levels, so 257 objects reach depth 259. The
        // nesting starts where a decoder looks for its entries, not under an unknown key.
        texts.push_back({"objects " + n + " deep in the assets of a sound file",
                         R"({"assets":[)" + objects + R"(],"sourceId":"apple.photos","schemaVersion":1})", true});
        texts.push_back({"arrays " + n + " deep in the holds of a record",
                         R"({"holds":[)" + arrays + R"(],"version":1})", true});
        texts.push_back({"arrays " + n + " deep in the events of statistics", R"({"events":)" + arrays + "}", true});
    }
    // The other side of the limit: exactly 256 levels must not count as too deep.
    texts.push_back({"as deep as may be read", repeated("[", 256) + repeated("]", 256), false});
    // Brackets inside a string are text, not nesting; the real depth here is one.
    texts.push_back({"brackets a million deep inside a string",
                     "{\"a\":\"" + repeated("[", 1000000) + "\"}", false});
    texts.push_back({"a string of 20 MB", "\"" + std::string(20'000'000, 'x') + "\"", false});
    // Wide but shallow: depth never exceeds two, so a check that counted opening brackets without
    // subtracting the closed ones would wrongly flag it.
    texts.push_back({"a million empty arrays side by side", "[" + repeated("[],", 1000000) + "[]]", false});
    // The same key each time, so this tests duplicates as well as size.
    texts.push_back({"a million keys", "{" + repeated("\"k\":0,", 1000000) + "\"k\":1}", false});
    // These exponents lie beyond a double, whose largest value is about 1.8e308, and they stand
    // where a decoder expects a list or a small integer.
    texts.push_back({"numbers out of range", R"({"assets":1e999999,"seqCounter":-1e999999,"schemaVersion":1e400})",
                     false});
    texts.push_back({"text that is no UTF-8", "{\"sourceId\":\"\xff\xfe\xc3\",\"assets\":[\"\xed\xa0\x80\"]}", false});
    // The length is given because a plain literal would end at the first NUL: five bytes before
    // the NULs, three NULs and the brace make nine.
    texts.push_back({"NUL bytes", std::string("{\"a\":\0\0\0}", 9), false});
    texts.push_back({"nothing", "", false});
    // The escaped quote does not end the string, so the 300 brackets after it are still text. A
    // scanner that missed the backslash would count them as nesting and pass 256.
    texts.push_back({"an escaped quote before brackets", "[\"\\\"" + repeated("[", 300) + "\"]", false});
    // A sound file cut short everywhere, and with bytes changed.
    const std::string& sound = soundDecisions();
    // The first cut is at 0 and gives an empty text; the step of 7 keeps the number of cases small
    // while still ending inside keys, strings and numbers.
    for (std::size_t cut = 0; cut < sound.size(); cut += 7)
        texts.push_back({"a sound file cut at " + std::to_string(cut), sound.substr(0, cut), false});
    // A fixed seed, with the generator's output used directly, gives the same draws on every run,
    // so a failing draw can be repeated by its number.
    std::mt19937 random(96);
    for (int i = 0; i < 40; ++i) {
        std::string changed = sound;
        // One to five bytes change, depending on the draw: draw 0 changes one, draw 4 up to five,
        // as a position may be drawn twice.
        for (int j = 0; j < 1 + i % 5; ++j)
            changed[random() % changed.size()] = static_cast<char>(random() % 256);
        texts.push_back({"a sound file with bytes changed, draw " + std::to_string(i), changed, false});
    }
    for (int i = 0; i < 10; ++i) {
        std::string bytes(1 + random() % 4096, '\0');
        for (char& c : bytes)
            c = "[]{}\":,\\ 0a"[random() % 12];
        texts.push_back({"brackets and quotes at random, draw " + std::to_string(i), bytes, false});
    }
    return texts;
}

// Runs a reader; what it answers or throws is its business.
template <class Read>
void survives(Read read)
{
    // Only exceptions derived from std::exception count as an answer. Anything else escapes to
    // GoogleTest and fails the test, and a crash ends the whole program.
    try {
        read();
    } catch (const std::exception&) {
    }
}

QByteArray bytesOf(const std::string& text)
{
    // The size is passed explicitly, so bytes after a NUL are kept.
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

// Returns void because the ASSERT macros need it. A failed one leaves only this function; the
// calling test carries on.
void writeFile(const QString& path, const std::string& text)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(text.data(), static_cast<qint64>(text.size())), static_cast<qint64>(text.size()));
}

} // namespace

TEST(HostileStoredJson, NoReaderCrashesAndTooDeepIsRefused)
{
    // Shared by all inputs: each round truncates and rewrites the same two files, so no round
    // reads the text of the one before.
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    for (const HostileText& hostile : hostileTexts()) {
        SCOPED_TRACE(hostile.name);
        const std::string& text = hostile.text;
        // Checked both ways, so sound and merely malformed texts must not be reported as too deep
        // either.
        EXPECT_EQ(pq::platform::jsonNestsDeeperThan(text), hostile.tooDeep);

        // The decisions: the codec, its salvage, and what acknowledging tells.
        bool decoded = false;
        // Stays empty unless decode() throws. Comparing it with the depth message shows that the
        // text was refused for its depth and not for some other error, such as a missing bracket.
        std::string why;
        try {
            pq::decisions::ReviewDecisionsCodec::decode(bytesOf(text));
            decoded = true;
        } catch (const std::exception& error) {
            why = error.what();
        }
        if (hostile.tooDeep) {
            EXPECT_FALSE(decoded);
            EXPECT_EQ(why, pq::platform::jsonTooDeepMessage());
        }
        survives([&] { pq::decisions::ReviewDecisionsCodec::salvage(bytesOf(text), QStringLiteral("apple.photos")); });
        survives([&] { pq::decisions::unusedDecisions(text, "apple.photos"); });

        // The stores' strict reader and the dedup cache.
        bool parsed = false;
        // Only StoreJsonError is caught here, so this reader may not let another exception type
        // through, whatever the text.
        try {
            pq::storage::parseStoreJson(text);
            parsed = true;
        } catch (const pq::storage::StoreJsonError& error) {
            if (hostile.tooDeep) {
                EXPECT_STREQ(error.what(), pq::platform::jsonTooDeepMessage());
            }
        }
        if (hostile.tooDeep) {
            EXPECT_FALSE(parsed);
        }
        survives([&] { pq::storage::DedupCacheEnvelope::decoded(text); });

        // Statistics, their uploads, removed people, place names.
        survives([&] {
            // The expectation runs only if the decoder returns; one that throws instead has
            // refused the text too, and survives() accepts that.
            const auto stats = pq::stats::decodeCleanupStatsEnvelope(text);
            if (hostile.tooDeep) {
                EXPECT_FALSE(stats.has_value());
            }
        });
        survives([&] { pq::stats::decodeCleanupEvent(text); });
        survives([&] { pq::stats::decodeCleanupBucket(text); });
        survives([&] { pq::stats::decodeSharePayload(text); });
        survives([&] { pq::stats::decodeCommunitySummary(text); });
        survives([&] { pq::stats::decodeDeletedPersonStats(text); });
        survives([&] { pq::storage::decodePlaceNames(text); });

        // The readers of files: JSON files, place names, unseen holds.
        const QString file = folder.filePath(QStringLiteral("stored.json"));
        writeFile(file, text);
        // Called outside survives(): damage has to come back in the result, and an exception would
        // fail the test.
        const pq::platform::JsonFileReadResult read = pq::platform::readJsonFile(file);
        if (hostile.tooDeep) {
            EXPECT_TRUE(read.isDamaged());
        }
        survives([&] { pq::storage::readPlaceNamesFile(file); });
        writeFile(folder.filePath(pq::decisions::UnseenDecisionHolds::fileName), text);
        // Made anew after the file is written, over the same folder, so it carries nothing over
        // from the previous input.
        pq::decisions::UnseenDecisionHolds holds(folder.path(), QString());
        std::vector<pq::decisions::UnseenDecisionHolds::Hold> noted;
        // If read() throws, `noted` stays empty and the size check below fails, so for a text that
        // is too deep an exception is not an accepted answer.
        survives([&] { noted = holds.read(); });
        if (hostile.tooDeep) {
            // A record that cannot be read is a hold of its own, and can be
            // acknowledged.
            ASSERT_EQ(noted.size(), 1u);
            // The size assertion above ends the test on an empty list, so front() is reached only
            // when there is a hold.
            EXPECT_EQ(noted.front().file, holds.filePath());
            // clear() must return the one hold, and the read after it must find none:
            // acknowledging a damaged record gets rid of it for good.
            EXPECT_EQ(holds.clear().size(), 1u);
            EXPECT_TRUE(holds.read().empty());
        }
    }
}
