// What kind of stack a cached stack is. Stored as the case name; the cases
// correspond by position to the kit's DuplicateStackKind.
#pragma once

#include <optional>
#include <string_view>

#include "kit/reviewplan.h"

namespace pq::storage {

enum class CachedStackKind { burst, nearDup, singleton, isolatedEvent };

std::string_view rawValue(CachedStackKind kind);
// Nothing for any other text (the kit's "burstIdentifier" included).
std::optional<CachedStackKind> cachedStackKindFromRaw(std::string_view raw);

kit::DuplicateStackKind toKitKind(CachedStackKind kind);
CachedStackKind cachedStackKind(kit::DuplicateStackKind kind);

} // namespace pq::storage
