/*
 * Judges names alone, never the disk: which folders a walk enters, and which listed names it must
 * leave out and report. isWalkedFolderName() joins the three folder tests, so one match is enough
 * to keep a walk out.
 */
#include "sources/folders/folderwalkrules.h"

#include <QFile>
#include <QLoggingCategory>

namespace pq::sources {

namespace {

Q_LOGGING_CATEGORY(walkLog, "pq.sources.folders")

} // namespace

bool isHiddenName(const QString& name)
{
    return name.startsWith(u'.');
}

bool isSkippedFolderName(const QString& name)
{
    for (const char16_t* skipped : skippedFolderNames) {
        if (name == QStringView(skipped))
            return true;
    }
    return false;
}

bool hasSkippedLibraryExtension(const QString& name)
{
    // Only the part after the last dot counts: "Trip.2024.PhotosLibrary" gives "photoslibrary" and
    // matches, while a name without a dot has no extension to compare. A trailing dot gives an
    // empty extension, which matches none of the entries.
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot < 0)
        return false;
    const QString extension = name.mid(dot + 1).toLower();
    for (const char16_t* skipped : skippedLibraryExtensions) {
        if (extension == QStringView(skipped))
            return true;
    }
    return false;
}

bool isWalkedFolderName(const QString& name)
{
    return !isHiddenName(name) && !isSkippedFolderName(name) && !hasSkippedLibraryExtension(name);
}

} // namespace pq::sources

namespace pq::sources {

bool isRepresentableName(const QByteArray& nativeName)
{
    return QFile::encodeName(QFile::decodeName(nativeName)) == nativeName;
}

QString unrepresentableNamesMessage(std::size_t count)
{
    if (count == 1)
        return QStringLiteral("1 file left out: its name is not valid UTF-8");
    return QStringLiteral("%1 files left out: their names are not valid UTF-8").arg(count);
}

void logUnrepresentableNames(const QString& folder, std::size_t count)
{
    // Callers may pass the count of a walk unchecked, since zero logs nothing.
    if (count == 0)
        return;
    qCWarning(walkLog, "Folder walk of %s: %s", qPrintable(folder), qPrintable(unrepresentableNamesMessage(count)));
}

} // namespace pq::sources
