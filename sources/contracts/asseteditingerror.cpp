/*
 * Turns the kind of an editing failure into a fixed English text for what(), while kind() keeps
 * the value that callers can branch on.
 */
#include "sources/contracts/asseteditingerror.h"

namespace pq::sources {

namespace {

const char* editingErrorText(AssetEditingError::Kind kind)
{
    switch (kind) {
    case AssetEditingError::Kind::unsupportedAsset:
        return "unsupported asset";
    case AssetEditingError::Kind::originalUnavailable:
        return "original file unavailable";
    case AssetEditingError::Kind::noEditor:
        return "no image editor";
    case AssetEditingError::Kind::editorFailed:
        return "image editor did not start";
    }
    // Reached only by a value outside the enumeration.
    return "editing failed";
}

} // namespace

AssetEditingError::AssetEditingError(Kind kind)
    : std::runtime_error(editingErrorText(kind))
    , m_kind(kind)
{
}

} // namespace pq::sources
