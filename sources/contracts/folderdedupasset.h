// The asset record of one image file under a folder root. Every field is set
// at creation from the file and its metadata and never changes.
#pragma once

#include <cstdint>
#include <optional>

#include <QString>

#include "sources/contracts/dedupasset.h"

namespace pq::sources {

class FolderDedupAsset final : public DedupAsset {
public:
    struct Fields {
        // The folder root the file lies under.
        QString rootId;
        // Standardised absolute path.
        QString sourceFilePath;
        // The file-reference URI: the asset's uri. A "|" in it is kept as
        // "%7C".
        std::string fileReferenceURI;
        // Path below the root.
        QString relativePath;
        // Last path component.
        QString fileName;
        kit::Date capturedDate;
        kit::PixelSize pixelSize;
        std::optional<kit::GeoLocation> gps;
        // The camera model as written in the file (kept for the catalog).
        std::optional<QString> camera;
        // The camera's maker as written in the file.
        std::optional<QString> cameraMake;
        // The file's change time when the walk saw it; none when it made no
        // stat of its own.
        std::optional<std::int64_t> changedNanoseconds;
    };

    explicit FolderDedupAsset(Fields fields);
    static std::shared_ptr<FolderDedupAsset> make(Fields fields);

    QString typeId() const override;
    kit::Date creationDate() const override;
    const std::string& uri() const override;
    std::optional<kit::GeoLocation> location() const override;
    // Always present.
    std::optional<kit::PixelSize> pixelSize() const override;
    // By the file name (isScreenshotFileName).
    bool isScreenshot() const override;
    // cameraName() of the file's maker and model.
    std::optional<std::string> cameraModel() const override;

    const Fields& fields() const { return m_fields; }
    const QString& rootId() const { return m_fields.rootId; }
    const QString& sourceFilePath() const { return m_fields.sourceFilePath; }
    const std::string& fileReferenceURI() const { return m_fields.fileReferenceURI; }
    const QString& relativePath() const { return m_fields.relativePath; }
    const QString& fileName() const { return m_fields.fileName; }
    kit::Date capturedDate() const { return m_fields.capturedDate; }
    const std::optional<kit::GeoLocation>& gps() const { return m_fields.gps; }
    const std::optional<QString>& camera() const { return m_fields.camera; }
    const std::optional<QString>& cameraMake() const { return m_fields.cameraMake; }

private:
    const Fields m_fields;
    const bool m_isScreenshot;
    const std::optional<std::string> m_cameraName;
};

// Whether a file name names a screenshot: without its extension and
// surrounding white space, it begins with "screenshot", "screen shot" or
// "simulator screen" in any letter case.
bool isScreenshotFileName(const QString& name);

// The name a photo's camera goes by: the model, trimmed; behind its maker's
// name when the model does not name the maker itself (Make "SONY", Model
// "ILCE-7M3" gives "SONY ILCE-7M3"; Make "NIKON CORPORATION", Model "NIKON
// D750" gives "NIKON D750"). Company suffixes ("CORPORATION", "Co., Ltd.",
// "IMAGING CORP.") are left out of the maker's name. None without a model.
std::optional<std::string> cameraName(const std::optional<QString>& make, const std::optional<QString>& model);

} // namespace pq::sources
