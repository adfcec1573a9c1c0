/*
 * Builds the unchanging record of a folder image and derives two facts from its raw fields:
 * whether the file name marks a screenshot, and what the camera is called. Both are worked out
 * once, in the constructor, so the getters only hand back stored members. The camera name comes
 * from splitting maker and model into words, dropping company words from the end of the maker's
 * name, and joining the two only when the model doesn't already contain a word of the brand.
 */
#include "sources/contracts/folderdedupasset.h"

#include <QStringList>

#include "sources/contracts/sourceids.h"

namespace pq::sources {

bool isScreenshotFileName(const QString& name)
{
    // The last path component, without its extension (the text after its
    // last "."). Trailing separators do not make a component.
    QString path = name;
    // Without this, "shots/" would yield an empty component, because the last separator would be
    // the trailing one.
    while (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    // With no "/" in the name, lastIndexOf gives -1, so mid(0) takes the whole text.
    QString component = path.mid(path.lastIndexOf(u'/') + 1);
    const qsizetype dot = component.lastIndexOf(u'.');
    // Only the last extension goes: "Screenshot 1.2.png" becomes "Screenshot 1.2". A name such as
    // ".screenshot" has its only dot at 0, leaves an empty stem and doesn't count.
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

// Words of a maker's name that only say it is a company.
bool isCompanyWord(const QString& word)
{
    // Entries must be lower case, since the word is lowered before the lookup.
    static const QStringList words = {QStringLiteral("co"),          QStringLiteral("company"), QStringLiteral("corp"),
                                      QStringLiteral("corporation"), QStringLiteral("inc"),     QStringLiteral("incorporated"),
                                      QStringLiteral("imaging"),     QStringLiteral("ltd"),     QStringLiteral("limited"),
                                      QStringLiteral("gmbh"),        QStringLiteral("ag"),      QStringLiteral("llc"),
                                      QStringLiteral("sa")};
    return words.contains(word.toLower());
}

QStringList wordsOf(const QString& text)
{
    QStringList words;
    QString word;
    for (const QChar c : text) {
        // Anything but a letter or digit ends a word, so "ILCE-7M3" gives "ILCE" and "7M3". Runs
        // of separators add no empty words.
        if (c.isLetterOrNumber()) {
            word += c;
        } else if (!word.isEmpty()) {
            words.push_back(word);
            word.clear();
        }
    }
    // Text that ends in a letter or digit has no separator after it to store the last word.
    if (!word.isEmpty())
        words.push_back(word);
    return words;
}

// The maker's name without its trailing company words ("OLYMPUS IMAGING
// CORP." reads "OLYMPUS"), its own spelling kept.
QString brandOf(const QString& make)
{
    QString brand = make.simplified();
    for (;;) {
        const QStringList words = wordsOf(brand);
        // The last remaining word is kept even if it is a company word, so a maker called just
        // "CO" stays "CO". Each further round removes one word, which ends the loop.
        if (words.size() < 2 || !isCompanyWord(words.back()))
            return brand;
        // "Canon Co., Ltd." is cut to "Canon Co., ", trimmed to "Canon Co", and the next round
        // leaves "Canon".
        brand.truncate(brand.lastIndexOf(words.back()));
        while (!brand.isEmpty() && !brand.back().isLetterOrNumber())
            brand.chop(1);
    }
}

// Stack keys join uris with "|": a uri must never hold a bare one, or two
// different stacks could share a key. "%7C" is how a URL writes it anyway.
FolderDedupAsset::Fields withEscapedBars(FolderDedupAsset::Fields fields)
{
    std::string& uri = fields.fileReferenceURI;
    // The search resumes behind the three characters just written; "a||b" becomes "a%7C%7Cb".
    for (std::size_t at = uri.find('|'); at != std::string::npos; at = uri.find('|', at + 3))
        uri.replace(at, 1, "%7C");
    return fields;
}

} // namespace

std::optional<std::string> cameraName(const std::optional<QString>& make, const std::optional<QString>& model)
{
    const QString modelText = model.value_or(QString()).simplified();
    if (modelText.isEmpty())
        return std::nullopt;
    const QString brand = brandOf(make.value_or(QString()));
    if (brand.isEmpty())
        return modelText.toStdString();
    const QStringList modelWords = wordsOf(modelText);
    for (const QString& word : wordsOf(brand)) {
        // Whole words are compared, in any letter case. A company word left inside the brand is no
        // proof that the model names its maker.
        if (!isCompanyWord(word) && modelWords.contains(word, Qt::CaseInsensitive))
            return modelText.toStdString();
    }
    return (brand + u' ' + modelText).toStdString();
}

// m_fields is declared first and so initialised first; the other two must read it, not the
// parameter, which has been moved from by then.
FolderDedupAsset::FolderDedupAsset(Fields fields)
    : m_fields(withEscapedBars(std::move(fields)))
    , m_isScreenshot(isScreenshotFileName(m_fields.fileName))
    , m_cameraName(cameraName(m_fields.cameraMake, m_fields.camera))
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

std::optional<std::string> FolderDedupAsset::cameraModel() const
{
    return m_cameraName;
}

} // namespace pq::sources
