/*
 * Identifies a file by device, inode and, where known, birth time, so that it can be found again
 * after a rename within its folder. fileFactsAt() reads these values from the file system,
 * fileReferenceURI() writes them as text and parseFileReferenceURI() turns the text back into an
 * identity. resolveReadableFileURL() takes such a text or a plain file URL, together with a stored
 * path, collects candidate paths and picks one by what is on disk now.
 */
#include "sources/contracts/filereference.h"

#include <algorithm>
#include <charconv>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

namespace pq::sources {

namespace {

constexpr std::string_view kScheme = "fileref:";

// The number must fill the whole text: "12a", an empty text and a value too large for the type all
// give nothing. An unsigned type also refuses a minus sign.
template <class Number>
std::optional<Number> parseNumber(std::string_view text)
{
    Number value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty())
        return std::nullopt;
    return value;
}

// Works on the path's text, so symbolic links stay unresolved: "/p/a/../b" becomes "/p/b" whatever
// "a" is.
QString standardized(const QString& path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

// False as well for a missing path, a directory or a symbolic link, since the facts describe the
// link and not its target.
bool holdsFile(const QString& path, const FileIdentity& identity)
{
    const auto facts = fileFacts(path);
    return facts && facts->isRegularFile && facts->identity == identity;
}

// The file renamed inside the folder of its stored path.
std::optional<QString> findInFolder(const QString& storedPath, const FileIdentity& identity)
{
    const QString folder = QFileInfo(storedPath).path();
    DIR* dir = ::opendir(QFile::encodeName(folder).constData());
    // A folder that is gone or cannot be listed counts as not found.
    if (!dir)
        return std::nullopt;
    std::optional<QString> found;
    while (const dirent* entry = ::readdir(dir)) {
        // The listed inode number is a cheap filter that spares a statx call for the other
        // entries. Some file systems do not report a type, so DT_UNKNOWN passes here and the full
        // facts decide.
        if (entry->d_ino != identity.inode || (entry->d_type != DT_REG && entry->d_type != DT_UNKNOWN))
            continue;
        // Asked relative to the open directory, so the answer concerns the folder being listed
        // even if its path changes meanwhile.
        const auto facts = fileFactsAt(::dirfd(dir), entry->d_name);
        if (facts && facts->isRegularFile && facts->identity == identity) {
            found = QDir(folder).filePath(QFile::decodeName(entry->d_name));
            break;
        }
    }
    ::closedir(dir);
    return found;
}

} // namespace

std::optional<FileFacts> fileFactsAt(int directoryFd, const char* name)
{
    struct statx info {};
    // Without AT_SYMLINK_NOFOLLOW a link would take on its target's identity. AT_NO_AUTOMOUNT
    // keeps a mere query from mounting a file system.
    if (::statx(directoryFd, name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT,
                STATX_TYPE | STATX_INO | STATX_SIZE | STATX_MTIME | STATX_CTIME | STATX_BTIME, &info)
        != 0)
        return std::nullopt;
    FileFacts facts;
    // The major number fills the upper 32 bits and the minor the lower: 8 and 1 give 34359738369.
    facts.identity.device = (static_cast<unsigned long long>(info.stx_dev_major) << 32) | info.stx_dev_minor;
    facts.identity.inode = info.stx_ino;
    // The bit is set only where the file system supplies a birth time. Otherwise the field stays
    // empty and the URI has two numbers instead of three.
    if (info.stx_mask & STATX_BTIME)
        facts.identity.birthNanoseconds = info.stx_btime.tv_sec * 1'000'000'000LL + info.stx_btime.tv_nsec;
    facts.isRegularFile = S_ISREG(info.stx_mode);
    facts.isDirectory = S_ISDIR(info.stx_mode);
    // A double cannot hold a present-day time to the nanosecond, so the whole-number fields below
    // carry the exact value.
    facts.modificationDate = kit::Date{double(info.stx_mtime.tv_sec) + info.stx_mtime.tv_nsec / 1e9};
    facts.modifiedNanoseconds = info.stx_mtime.tv_sec * 1'000'000'000LL + info.stx_mtime.tv_nsec;
    facts.changedNanoseconds = info.stx_ctime.tv_sec * 1'000'000'000LL + info.stx_ctime.tv_nsec;
    facts.size = info.stx_size;
    return facts;
}

std::optional<FileFacts> fileFacts(const QString& path)
{
    if (path.isEmpty())
        return std::nullopt;
    return fileFactsAt(AT_FDCWD, QFile::encodeName(path).constData());
}

// Device 5, inode 42 and birth time 7 give "fileref:5:42:7"; without a birth time it is
// "fileref:5:42".
std::string fileReferenceURI(const FileIdentity& identity)
{
    std::string uri(kScheme);
    uri += std::to_string(identity.device);
    uri += ':';
    uri += std::to_string(identity.inode);
    if (identity.birthNanoseconds) {
        uri += ':';
        uri += std::to_string(*identity.birthNanoseconds);
    }
    return uri;
}

std::optional<std::string> fileReferenceURI(const QString& filePath)
{
    const auto facts = fileFacts(filePath);
    if (!facts)
        return std::nullopt;
    return fileReferenceURI(facts->identity);
}

std::optional<FileIdentity> parseFileReferenceURI(std::string_view uri)
{
    if (!uri.starts_with(kScheme))
        return std::nullopt;
    uri.remove_prefix(kScheme.size());
    std::vector<std::string_view> parts;
    for (size_t start = 0;;) {
        const size_t colon = uri.find(':', start);
        // Empty pieces are kept, so "1::3" makes three parts and fails on its empty inode instead
        // of passing as two numbers.
        parts.push_back(uri.substr(start, colon == std::string_view::npos ? std::string_view::npos : colon - start));
        if (colon == std::string_view::npos)
            break;
        start = colon + 1;
    }
    if (parts.size() != 2 && parts.size() != 3)
        return std::nullopt;
    const auto device = parseNumber<unsigned long long>(parts[0]);
    const auto inode = parseNumber<unsigned long long>(parts[1]);
    if (!device || !inode)
        return std::nullopt;
    FileIdentity identity{*device, *inode, std::nullopt};
    if (parts.size() == 3) {
        // Signed, because a time before 1970 is negative. A malformed birth time refuses the whole
        // URI instead of being dropped.
        const auto birth = parseNumber<long long>(parts[2]);
        if (!birth)
            return std::nullopt;
        identity.birthNanoseconds = *birth;
    }
    return identity;
}

std::optional<QString> resolveReadableFileURL(const std::string& uri, const QString& storedPath)
{
    std::vector<QString> candidates;
    if (const auto identity = parseFileReferenceURI(uri)) {
        // The stored path is checked to still hold that very file before
        // anything reads or moves it.
        if (!storedPath.isEmpty() && holdsFile(storedPath, *identity))
            candidates.push_back(standardized(storedPath));
        else if (const auto renamed = storedPath.isEmpty() ? std::nullopt : findInFolder(storedPath, *identity))
            candidates.push_back(standardized(*renamed));
    } else {
        // Reached when the text is not a well-formed file reference. A URL that is not a local
        // file adds no candidate.
        const QUrl url(QString::fromStdString(uri), QUrl::StrictMode);
        if (url.isValid() && url.isLocalFile() && !url.toLocalFile().isEmpty())
            candidates.push_back(standardized(url.toLocalFile()));
    }
    if (!storedPath.isEmpty()) {
        const QString stored = standardized(storedPath);
        if (std::find(candidates.begin(), candidates.end(), stored) == candidates.end())
            candidates.push_back(stored);
    }
    // A readable regular file wins even over an earlier candidate that exists but cannot be read.
    for (const QString& candidate : candidates) {
        const QByteArray native = QFile::encodeName(candidate);
        if (::access(native.constData(), R_OK) == 0 && QFileInfo(candidate).isFile())
            return candidate;
    }
    // Nothing was readable, so the first path that merely exists is returned, possibly a
    // directory. Callers must still expect opening it to fail.
    for (const QString& candidate : candidates) {
        if (QFileInfo::exists(candidate))
            return candidate;
    }
    return std::nullopt;
}

} // namespace pq::sources
