// A photo of a folder root as the tests build it from a number:
// IMG_<number>.JPG (or `name`) in `folder` below the root "root", the usual
// camera size, and whatever else a test sets. Nothing is written to disk.
#pragma once

#include <memory>
#include <string>

#include <QString>

#include "sources/contracts/folderdedupasset.h"

namespace pq::test {

struct FolderPhoto {
    int number = 0;
    // The file's name; empty: IMG_<number>.JPG.
    QString name = {};
    QString folder = QStringLiteral("/photos");
    // The file reference, the asset's uri; empty: the file's address.
    std::string reference = {};
    kit::Date captured = {};
    kit::PixelSize size = {4000, 3000};
    // The folder root it belongs to.
    QString root = QStringLiteral("root");

    std::shared_ptr<sources::FolderDedupAsset> make() const
    {
        const QString name = this->name.isEmpty() ? QStringLiteral("IMG_%1.JPG").arg(number) : this->name;
        sources::FolderDedupAsset::Fields fields;
        fields.rootId = root;
        fields.sourceFilePath = folder + QLatin1Char('/') + name;
        fields.fileReferenceURI = reference.empty() ? "file://" + fields.sourceFilePath.toStdString() : reference;
        fields.relativePath = name;
        fields.fileName = name;
        fields.capturedDate = captured;
        fields.pixelSize = size;
        return sources::FolderDedupAsset::make(fields);
    }
};

} // namespace pq::test
