#include "sources/contracts/folderdedupasset.h"

#include "sources/contracts/sourceids.h"

namespace pq::sources {

bool isScreenshotFileName(const QString& name)
{
    // The last path component, without its extension (the text after its
    // last "."). Trailing separators do not make a component.
    QString path = name;
    while (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    QString component = path.mid(path.lastIndexOf(u'/') + 1);
    const qsizetype dot = component.lastIndexOf(u'.');
    if (dot >= 0)
        component.truncate(dot);
    const QString stem = component.trimmed().toLower();
    for (const char16_t* prefix : {u"screenshot", u"screen shot", u"simulator screen"}) {
        if (stem.startsWith(QStringView(prefix)))
            return true;
    }
    return false;
}

namespace {

// Stack keys join uris with "|": a uri must never hold a bare one, or two
// different stacks could share a key. "%7C" is how a URL writes it anyway.
FolderDedupAsset::Fields withEscapedBars(FolderDedupAsset::Fields fields)
{
    std::string& uri = fields.fileReferenceURI;
    for (std::size_t at = uri.find('|'); at != std::string::npos; at = uri.find('|', at + 3))
        uri.replace(at, 1, "%7C");
    return fields;
}

} // namespace

FolderDedupAsset::FolderDedupAsset(Fields fields)
    : m_fields(withEscapedBars(std::move(fields)))
    , m_isScreenshot(isScreenshotFileName(m_fields.fileName))
{
}

std::shared_ptr<FolderDedupAsset> FolderDedupAsset::make(Fields fields)
{
    return std::make_shared<FolderDedupAsset>(std::move(fields));
}

QString FolderDedupAsset::typeId() const
{
    return foldersSourceId;
}

kit::Date FolderDedupAsset::creationDate() const
{
    return m_fields.capturedDate;
}

const std::string& FolderDedupAsset::uri() const
{
    return m_fields.fileReferenceURI;
}

std::optional<kit::GeoLocation> FolderDedupAsset::location() const
{
    return m_fields.gps;
}

std::optional<kit::PixelSize> FolderDedupAsset::pixelSize() const
{
    return m_fields.pixelSize;
}

bool FolderDedupAsset::isScreenshot() const
{
    return m_isScreenshot;
}

} // namespace pq::sources
