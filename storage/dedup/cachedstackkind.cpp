/*
 * Translates a stack's kind to and from its stored text and the kit's own enum. Reading text back
 * searches the output of rawValue(), so the two directions cannot disagree on a spelling.
 */
#include "storage/dedup/cachedstackkind.h"

namespace pq::storage {

std::string_view rawValue(CachedStackKind kind)
{
    switch (kind) {
    case CachedStackKind::burst:
        return "burst";
    case CachedStackKind::nearDup:
        return "nearDup";
    case CachedStackKind::singleton:
        return "singleton";
    case CachedStackKind::isolatedEvent:
        return "isolatedEvent";
    }
    // Reached only by a value outside the enumerators, such as one made by a cast.
    return "burst";
}

std::optional<CachedStackKind> cachedStackKindFromRaw(std::string_view raw)
{
    // A new case has to be added to this list too, or its stored text reads back as nothing. The
    // match is exact: "neardup" is not "nearDup".
    for (const auto kind : {CachedStackKind::burst, CachedStackKind::nearDup, CachedStackKind::singleton,
                            CachedStackKind::isolatedEvent}) {
        if (rawValue(kind) == raw)
            return kind;
    }
    return std::nullopt;
}

kit::DuplicateStackKind toKitKind(CachedStackKind kind)
{
    switch (kind) {
    case CachedStackKind::burst:
        return kit::DuplicateStackKind::burstIdentifier;
    case CachedStackKind::nearDup:
        return kit::DuplicateStackKind::nearDuplicate;
    case CachedStackKind::singleton:
        return kit::DuplicateStackKind::singleton;
    case CachedStackKind::isolatedEvent:
        return kit::DuplicateStackKind::isolatedEvent;
    }
    return kit::DuplicateStackKind::burstIdentifier;
}

// The inverse of toKitKind(): each named case comes back unchanged after both conversions.
CachedStackKind cachedStackKind(kit::DuplicateStackKind kind)
{
    switch (kind) {
    case kit::DuplicateStackKind::burstIdentifier:
        return CachedStackKind::burst;
    case kit::DuplicateStackKind::nearDuplicate:
        return CachedStackKind::nearDup;
    case kit::DuplicateStackKind::singleton:
        return CachedStackKind::singleton;
    case kit::DuplicateStackKind::isolatedEvent:
        return CachedStackKind::isolatedEvent;
    }
    return CachedStackKind::burst;
}

} // namespace pq::storage
