// A compiled gettext catalogue (.mo file), read whole: the translations of
// iso-codes' country names live in such files.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pq::geocoder {

class GettextCatalog {
public:
    // None when the file is missing, unreadable or not a catalogue.
    static std::optional<GettextCatalog> load(const std::filesystem::path& file);
    static std::optional<GettextCatalog> fromBytes(std::string bytes);

    // The translation of msgid, or none when the catalogue has none (an empty
    // translation counts as none).
    std::optional<std::string_view> translate(std::string_view msgid) const;

    std::size_t size() const { return m_entries.size(); }

private:
    struct Entry {
        std::uint32_t keyOffset;
        std::uint32_t keyLength;
        std::uint32_t valueOffset;
        std::uint32_t valueLength;
    };

    std::string_view key(const Entry& e) const { return std::string_view(m_bytes).substr(e.keyOffset, e.keyLength); }

    std::string m_bytes;
    std::vector<Entry> m_entries; // sorted by key
};

} // namespace pq::geocoder
