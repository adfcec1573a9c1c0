// Byte sizes in decimal units as the user reads them.
#include "ui/common/bytecount.h"

#include <limits>

#include <gtest/gtest.h>

namespace pq::ui {
namespace {

// english is the exact text expected for bytes in the US English locale, singular and plural forms
// included.
struct ByteCase {
    qint64 bytes;
    const char* english;
};

class FileByteCount : public ::testing::TestWithParam<ByteCase> {};

TEST_P(FileByteCount, Formats)
{
    const ByteCase& c = GetParam();
    EXPECT_EQ(formatFileByteCount(c.bytes, QLocale(QLocale::English, QLocale::UnitedStates)), QString::fromUtf8(c.english));
}

// KB rounds to whole numbers, MB keeps at most one decimal, and GB and above at most two, with
// trailing zeros dropped. So 10049999 is 10.049999 MB, rounds to 10.0 and reads "10 MB". Rounding
// can also move MB up a unit: 999960000 is 999.96 MB, which would round to 1,000.0, so it reads "1
// GB". The minimum qint64 has no positive counterpart, so its row also covers a magnitude that
// plain negation cannot produce.
INSTANTIATE_TEST_SUITE_P(
    Table, FileByteCount,
    ::testing::Values(ByteCase{0, "0 bytes"}, ByteCase{1, "1 byte"}, ByteCase{2, "2 bytes"}, ByteCase{999, "999 bytes"},
                      // 1 KB is 1,000 bytes, written "KB".
                      ByteCase{1000, "1 KB"}, ByteCase{1024, "1 KB"}, ByteCase{1499, "1 KB"}, ByteCase{12345, "12 KB"},
                      ByteCase{999499, "999 KB"},
                      // Rounds to 1,000 KB: the next unit.
                      ByteCase{999900, "1 MB"}, ByteCase{1000000, "1 MB"}, ByteCase{1500000, "1.5 MB"},
                      ByteCase{1234567, "1.2 MB"}, ByteCase{10049999, "10 MB"}, ByteCase{999960000, "1 GB"},
                      ByteCase{1234567890, "1.23 GB"}, ByteCase{2000000000, "2 GB"}, ByteCase{2500000000, "2.5 GB"},
                      ByteCase{1000000000000, "1 TB"}, ByteCase{4321000000000000, "4.32 PB"},
                      ByteCase{std::numeric_limits<qint64>::max(), "9.22 EB"}, ByteCase{-12345, "-12 KB"},
                      ByteCase{std::numeric_limits<qint64>::min(), "-9.22 EB"}));

// Only the separator differs from the English rows.
TEST(FileByteCountLocale, UsesTheLocalesDecimalSeparator)
{
    const QLocale german(QLocale::German, QLocale::Germany);
    EXPECT_EQ(formatFileByteCount(1500000, german), u"1,5 MB");
    EXPECT_EQ(formatFileByteCount(1234567890, german), u"1,23 GB");
    EXPECT_EQ(formatFileByteCount(2000000000, german), u"2 GB");
}

} // namespace
} // namespace pq::ui
