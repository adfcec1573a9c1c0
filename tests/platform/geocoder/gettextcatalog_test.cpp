// Reading compiled gettext catalogues: hand-made ones in both byte orders,
// damaged ones, and iso-codes' own where the system has it.
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "platform/geocoder/gettextcatalog.h"
#include "support/mofile.h"

namespace pq::geocoder {
namespace {

namespace fs = std::filesystem;
using testing::moFile;

// The empty id holds the catalogue's header. The explicit length 21 keeps the embedded NUL that
// separates plural forms: 10 bytes for "Eine Datei", 1 for the NUL and 10 for "%d Dateien".
const std::vector<std::pair<std::string, std::string>> kMessages = {
    {"", "Content-Type: text/plain; charset=UTF-8\n"},
    {"France", "Frankreich"},
    {"Germany", "Deutschland"},
    {"Côte d'Ivoire", "Côte d’Ivoire"},
    {"Untranslated", ""},
    {"One file", std::string("Eine Datei\0%d Dateien", 21)},
};

TEST(GettextCatalog, TranslatesInEitherByteOrder)
{
    for (const bool bigEndian : {false, true}) {
        SCOPED_TRACE(bigEndian ? "big-endian" : "little-endian");
        const auto catalog = GettextCatalog::fromBytes(moFile(kMessages, bigEndian));
        ASSERT_TRUE(catalog);
        // The size counts every entry, the header and the untranslated one included.
        EXPECT_EQ(catalog->size(), kMessages.size());
        EXPECT_EQ(catalog->translate("France"), "Frankreich");
        EXPECT_EQ(catalog->translate("Germany"), "Deutschland");
        EXPECT_EQ(catalog->translate("Côte d'Ivoire"), "Côte d’Ivoire");
        // Plural forms: the first one.
        EXPECT_EQ(catalog->translate("One file"), "Eine Datei");
        // An empty translation means untranslated; unknown ids and prefixes find nothing.
        EXPECT_EQ(catalog->translate("Untranslated"), std::nullopt);
        EXPECT_EQ(catalog->translate("Fra"), std::nullopt);
        EXPECT_EQ(catalog->translate("Zimbabwe"), std::nullopt);
    }
}

TEST(GettextCatalog, FindsMessagesOfAnUnsortedFile)
{
    // After the 28-byte header comes a table of 8-byte entries, each a length and an offset. Two
    // messages take 16 bytes, so the translation table starts at 44. Swapping both tables keeps
    // each pair together but puts B before A, where a binary search relying on sorted ids could
    // miss one.
    auto bytes = moFile({{"A", "1"}, {"B", "2"}});
    // Swap the two original-table entries and the two translation-table entries.
    for (const std::size_t table : {28u, 44u})
        std::swap_ranges(bytes.begin() + table, bytes.begin() + table + 8, bytes.begin() + table + 8);
    const auto catalog = GettextCatalog::fromBytes(bytes);
    ASSERT_TRUE(catalog);
    EXPECT_EQ(catalog->translate("A"), "1");
    EXPECT_EQ(catalog->translate("B"), "2");
}

TEST(GettextCatalog, RejectsWhatIsNotACatalogue)
{
    // Each variant below changes one byte of this valid file, so a rejection has a single cause.
    const auto good = moFile(kMessages);
    auto badMagic = good;
    badMagic[0] = 'x';
    auto futureRevision = good;
    // The revision fills bytes 4 to 7, low byte first, with the major number in the upper half,
    // which starts at byte 6.
    futureRevision[6] = 2; // major revision 2
    auto stringPastEnd = good;
    // 28 skips the header, 8 the first entry, 4 the length, and 3 reaches the offset's top byte.
    stringPastEnd[28 + 8 + 4 + 3] = char(0x7f); // high byte of the second original's offset
    auto hugeCount = good;
    // Bytes 8 to 11 hold the count. With its top byte set, count times 8 no longer fits in 32
    // bits, so a bounds check done in that width would wrap.
    hugeCount[11] = char(0x7f);

    // Cutting at 19 ends inside the 28-byte header, cutting at 40 inside the first table, which
    // runs from 28 to 76 for six messages.
    const std::pair<const char*, std::string> cases[] = {
        {"empty", ""},
        {"header cut short", good.substr(0, 19)},
        {"tables cut short", good.substr(0, 40)},
        {"wrong magic number", badMagic},
        {"unknown major revision", futureRevision},
        {"string outside the file", stringPastEnd},
        {"count larger than the file", hugeCount},
    };
    for (const auto& [name, bytes] : cases)
        EXPECT_FALSE(GettextCatalog::fromBytes(bytes)) << name;
}

TEST(GettextCatalog, LoadsFilesAndReportsMissingOnesAsNone)
{
    const fs::path dir = fs::temp_directory_path() / ("pq-mo-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::ofstream(dir / "de.mo", std::ios::binary) << moFile(kMessages);
    const auto catalog = GettextCatalog::load(dir / "de.mo");
    ASSERT_TRUE(catalog);
    EXPECT_EQ(catalog->translate("France"), "Frankreich");
    EXPECT_FALSE(GettextCatalog::load(dir / "missing.mo"));
    // The path exists, so checking for existence alone would not be enough.
    EXPECT_FALSE(GettextCatalog::load(dir)); // a folder
    fs::remove_all(dir);
}

TEST(GettextCatalog, ReadsIsoCodesCountryCatalogue)
{
    const fs::path file = "/usr/share/locale/de/LC_MESSAGES/iso_3166-1.mo";
    // scripts/setup installs iso-codes, which ships the catalogues.
    ASSERT_TRUE(fs::exists(file)) << file;
    const auto catalog = GettextCatalog::load(file);
    ASSERT_TRUE(catalog);
    EXPECT_GT(catalog->size(), 200u);
    EXPECT_EQ(catalog->translate("France"), "Frankreich");
    // A translation equal to its id still counts as found and is not reported as none.
    EXPECT_EQ(catalog->translate("Japan"), "Japan");
}

} // namespace
} // namespace pq::geocoder
