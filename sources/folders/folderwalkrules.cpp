#include "sources/folders/folderwalkrules.h"

namespace pq::sources {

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
