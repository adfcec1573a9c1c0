/*
 * Reads a compiled message catalogue into one string and searches it without copying texts out.
 * Loading checks the size and hands the bytes to the parser, which checks the tables and each
 * offset once, then sorts index entries by key; lookups are binary searches over those entries and
 * do no bounds checks of their own. Entries hold offsets, so they stay right when the catalogue
 * moves.
 */
#include "platform/geocoder/gettextcatalog.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

namespace pq::geocoder {

namespace {

constexpr std::uint32_t kMagic = 0x950412de;
constexpr std::uint32_t kSwappedMagic = 0xde120495;
constexpr std::uintmax_t kMaxFileSize = 64u << 20;

// The caller must have checked that offset + 4 lies within bytes. memcpy is used because the
// offset need not be aligned.
std::uint32_t readWord(const std::string& bytes, std::uint64_t offset, bool swapped)
{
    std::uint32_t word;
    std::memcpy(&word, bytes.data() + offset, 4);
    return swapped ? __builtin_bswap32(word) : word;
}

} // namespace

std::optional<GettextCatalog> GettextCatalog::load(const std::filesystem::path& file)
{
    std::error_code error;
    const auto size = std::filesystem::file_size(file, error);
    if (error || size > kMaxFileSize)
        return std::nullopt;
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad())
        return std::nullopt;
    return fromBytes(std::move(bytes));
}

// Layout: magic, revision, string count, offset of the original-string
// table, offset of the translation table; each table holds (length, offset)
// pairs. Files written on a machine of the other byte order are read too.
std::optional<GettextCatalog> GettextCatalog::fromBytes(std::string bytes)
{
    if (bytes.size() < 20 || bytes.size() > kMaxFileSize)
        return std::nullopt;
    std::uint32_t magic;
    std::memcpy(&magic, bytes.data(), 4);
    if (magic != kMagic && magic != kSwappedMagic)
        return std::nullopt;
    const bool swapped = magic == kSwappedMagic;
    // For example 0x00010001 gives major 1 and is read; 0x00020000 gives 2 and is refused.
    if ((readWord(bytes, 4, swapped) >> 16) > 1) // major revisions 0 and 1 share the layout
        return std::nullopt;
    const std::uint64_t count = readWord(bytes, 8, swapped);
    const std::uint64_t originals = readWord(bytes, 12, swapped);
    const std::uint64_t translations = readWord(bytes, 16, swapped);
    // The sums are 64-bit, so 32-bit values from the file cannot wrap past the check. Passing it
    // also bounds count by the file size before reserve allocates.
    if (originals + count * 8 > bytes.size() || translations + count * 8 > bytes.size())
        return std::nullopt;

    GettextCatalog catalog;
    catalog.m_entries.reserve(count);
    for (std::uint64_t i = 0; i < count; ++i) {
        const std::uint64_t keyLength = readWord(bytes, originals + 8 * i, swapped);
        const std::uint64_t keyOffset = readWord(bytes, originals + 8 * i + 4, swapped);
        std::uint64_t valueLength = readWord(bytes, translations + 8 * i, swapped);
        const std::uint64_t valueOffset = readWord(bytes, translations + 8 * i + 4, swapped);
        if (keyOffset + keyLength > bytes.size() || valueOffset + valueLength > bytes.size())
            return std::nullopt;
        // Of plural forms only the first is wanted.
        const auto nul = std::string_view(bytes).substr(valueOffset, valueLength).find('\0');
        // The value "a\0b" of length 3 is cut to 1. The key is not cut, so a plural entry is found
        // only by its whole key, NUL included.
        if (nul != std::string_view::npos)
            valueLength = nul;
        catalog.m_entries.push_back({std::uint32_t(keyOffset), std::uint32_t(keyLength), std::uint32_t(valueOffset),
                                     std::uint32_t(valueLength)});
    }
    // Must come before the sort, whose comparison reads keys out of m_bytes.
    catalog.m_bytes = std::move(bytes);
    // msgfmt writes the originals sorted; sorting again costs little and
    // makes a hand-made file safe to search.
    std::sort(catalog.m_entries.begin(), catalog.m_entries.end(),
              [&](const Entry& a, const Entry& b) { return catalog.key(a) < catalog.key(b); });
    return catalog;
}

// The view returned points into m_bytes, so it must not outlive the catalogue or a move of it.
std::optional<std::string_view> GettextCatalog::translate(std::string_view msgid) const
{
    const auto found = std::lower_bound(m_entries.begin(), m_entries.end(), msgid,
                                        [&](const Entry& e, std::string_view id) { return key(e) < id; });
    if (found == m_entries.end() || key(*found) != msgid || found->valueLength == 0)
        return std::nullopt;
    return std::string_view(m_bytes).substr(found->valueOffset, found->valueLength);
}

} // namespace pq::geocoder
