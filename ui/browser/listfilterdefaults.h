// The list filter as kept in the defaults store: the reader every screen
// uses, and the one-time move from the older Boolean "duplicates only"
// preference, run at start before the first window.
//
// Threads: any (the store serialises its own calls).
#pragma once

#include "kit/browserlistfilter.h"

namespace pq::platform {
class DefaultsStore;
}

namespace pq::ui::browser {

inline constexpr const char* listFilterKey = "dedupListFilter";
// Written by an earlier version; only the migration reads it.
inline constexpr const char* legacyDuplicatesOnlyKey = "dedupDuplicatesOnly";

// The stored filter; unranked when the key is absent or holds no raw value.
kit::BrowserListFilter storedListFilter(const platform::DefaultsStore& defaults);

// Writes the new key from the legacy one when only the legacy one exists;
// leaves the legacy key in place, so later launches change nothing.
void migrateListFilterDefault(platform::DefaultsStore& defaults);

} // namespace pq::ui::browser
