// Why a photo of the library could not be opened in the image editor.
#pragma once

#include <stdexcept>

namespace pq::sources {

class AssetEditingError : public std::runtime_error {
public:
    enum class Kind {
        // Not a photo of the library.
        unsupportedAsset,
        // The library has no file for the photo, or the file is gone.
        originalUnavailable,
        // No image editor is configured or installed.
        noEditor,
        // The editor's process would not start.
        editorFailed,
    };

    explicit AssetEditingError(Kind kind);
    Kind kind() const { return m_kind; }

private:
    Kind m_kind;
};

} // namespace pq::sources
