// The fixed rules of a folder walk: its budget and the folders it never
// enters. Shared by the walk and the watcher, which does not watch what the
// walk would not read.
#pragma once

#include <array>
#include <cstddef>

#include <QByteArray>
#include <QString>

namespace pq::sources {

// Units one walk may spend: one when a folder's walk begins and one for
// every entry listed in any folder.
inline constexpr int folderScanBudget = 100'000;

// Folder names (exact, case-sensitive) that hold programs' data, never photos.
inline constexpr std::array<const char16_t*, 8> skippedFolderNames = {
    u"Library", u"Applications", u"node_modules", u".git", u"DerivedData", u"Caches", u"Containers", u"Backups.backupdb",
};

// Extensions (compared lower-cased) of media-library folders.
inline constexpr std::array<const char16_t*, 3> skippedLibraryExtensions = {u"photoslibrary", u"musiclibrary",
                                                                            u"tvlibrary"};

// Hidden: the name starts with a dot.
bool isHiddenName(const QString& name);
bool isSkippedFolderName(const QString& name);
bool hasSkippedLibraryExtension(const QString& name);
// Whether a walk enters a folder of that name.
bool isWalkedFolderName(const QString& name);

// Whether a listed name (the file system's bytes) survives the trip to text
// and back. One that does not (not valid UTF-8) cannot be named again by any
// path the system builds, so a walk leaves the file or folder out, and
// counts and reports it rather than dropping it in silence.
bool isRepresentableName(const QByteArray& nativeName);
// "1 file left out: its name is not valid UTF-8", "<n> files left out: their
// names are not valid UTF-8".
QString unrepresentableNamesMessage(std::size_t count);
// The walk's log line (category "pq.sources.folders") when it left any out.
void logUnrepresentableNames(const QString& folder, std::size_t count);

} // namespace pq::sources
