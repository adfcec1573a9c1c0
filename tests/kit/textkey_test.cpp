#include "kit/textkey.h"

#include <algorithm>
#include <vector>

#include <gtest/gtest.h>

namespace pq::kit {
namespace {

const std::string kComposed = "caf\xc3\xa9";    // é as one code point
const std::string kDecomposed = "cafe\xcc\x81"; // e and a combining acute

TEST(TextKey, CanonicallyEquivalentTextsAreOneKey)
{
    EXPECT_EQ(composedText(kDecomposed), kComposed);
    EXPECT_EQ(composedText(kComposed), kComposed);
    EXPECT_EQ(composedText("plain ascii"), "plain ascii");
    EXPECT_TRUE(textsEqual(kComposed, kDecomposed));
    EXPECT_FALSE(textsEqual("cafe", kComposed));
    EXPECT_EQ(compareTexts(kDecomposed, kComposed), 0);
}

TEST(TextKey, OrderIsByCodePointsOfTheComposedForm)
{
    // "Z" (0x5A) < "a" (0x61) < "é" (U+00E9) < "ō" (U+014D): byte order for
    // ASCII, code points beyond it, decomposed forms where their composed
    // forms go.
    std::vector<std::string> texts = {"\xc5\x8d", kDecomposed.substr(3), "a", "Z"};
    std::sort(texts.begin(), texts.end(), [](const auto& a, const auto& b) { return textLess(a, b); });
    EXPECT_EQ(texts, (std::vector<std::string>{"Z", "a", kDecomposed.substr(3), "\xc5\x8d"}));
    EXPECT_LT(compareTexts("local:B", "local:a"), 0);
    EXPECT_GT(compareTexts("local:b", "cloud:z"), 0);
}

TEST(TextKey, InvalidUtf8IsComparedByItsBytes)
{
    const std::string a = "name:\xff.jpg";
    const std::string b = "name:\xfe.jpg";
    EXPECT_EQ(composedText(a), a);
    EXPECT_FALSE(textsEqual(a, b));
    EXPECT_NE(compareTexts(a, b), 0);
    EXPECT_TRUE(textsEqual(a, a));
}

TEST(TextKey, TrimsUnicodeWhiteSpaceAndLineBreaks)
{
    struct Case {
        std::string in;
        std::string out;
    };
    const Case cases[] = {
        {"  ABC-1 ", "ABC-1"},
        {"\t\n\r\v\fx\n", "x"},
        {"\xc2\xa0x\xc2\xa0", "x"},                 // no-break space
        {"\xe2\x80\xa8x\xe2\x80\xa9", "x"},         // line and paragraph separators
        {"\xc2\x85x\xe3\x80\x80", "x"},             // next line, ideographic space
        {"a b", "a b"},                             // inner blanks stay
        {"\xe2\x80\x8bx", "\xe2\x80\x8bx"},         // zero-width space is not white space
        {"   ", ""},
        {"", ""},
        {" \xff ", "\xff"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(trimmedText(c.in), c.out);
    }
}

} // namespace
} // namespace pq::kit
