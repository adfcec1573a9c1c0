// The photo files the process opens: every open of a file whose name ends in
// .jpg or .jpeg below the folder the probe watches, whichever call made it
// (open, openat, fopen, their 64-bit and checked forms). The library is
// preloaded, so these definitions come before the C library's.
#include "bench/window/probeopens.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Opens can come from several threads at once.
std::atomic<long> g_opens{0};
char g_folder[4096];
// 0 means that no folder is watched and nothing is counted.
std::size_t g_folderLength = 0;

// Case is ignored, so IMG_1.JPG counts too.
bool isPhotoName(const char* path)
{
    const std::size_t length = std::strlen(path);
    auto endsWith = [&](const char* suffix) {
        const std::size_t n = std::strlen(suffix);
        return length >= n && ::strcasecmp(path + length - n, suffix) == 0;
    };
    return endsWith(".jpg") || endsWith(".jpeg");
}

// Compares text only. The character after the prefix must end a path component: with /photos
// watched, /photos/a.jpg matches and /photos2/a.jpg does not. The end of the string matches when
// the folder itself is the directory of a relative open.
bool underFolder(const char* path)
{
    return g_folderLength > 0 && std::strncmp(path, g_folder, g_folderLength) == 0
        && (path[g_folderLength] == '/' || path[g_folderLength] == '\0');
}

// Called before the real open, so an attempt that fails is counted as well. The cheap tests come
// first because this runs for every intercepted open, and a null path goes on to the real call
// uncounted.
void note(int directoryFd, const char* path, int flags)
{
    if (!path || g_folderLength == 0 || (flags & O_DIRECTORY) || !isPhotoName(path))
        return;
    if (path[0] == '/') {
        if (underFolder(path))
            ++g_opens;
        return;
    }
    char link[64];
    char resolved[4096];
    // A relative path starts at the working directory or at the given descriptor; /proc gives the
    // name of either, and only that directory is compared.
    if (directoryFd == AT_FDCWD)
        std::snprintf(link, sizeof link, "/proc/self/cwd");
    else
        std::snprintf(link, sizeof link, "/proc/self/fd/%d", directoryFd);
    // readlink writes no terminator, so one byte is kept for it.
    const ssize_t n = ::readlink(link, resolved, sizeof resolved - 1);
    if (n <= 0)
        return;
    resolved[n] = '\0';
    if (underFolder(resolved))
        ++g_opens;
}

// note looks only for O_DIRECTORY, which neither result contains, so an fopen is judged by its
// path alone.
int fopenFlags(const char* mode)
{
    return mode && mode[0] == 'r' && !std::strchr(mode, '+') ? O_RDONLY : O_RDWR;
}

template <typename F>
F real(const char* name)
{
    // RTLD_NEXT finds the definition after this library's; calling the plain name would come back
    // here without end.
    return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

// Runs when the library is loaded; opens before that find the length 0 and are not counted.
__attribute__((constructor)) void readFolder()
{
    const char* folder = std::getenv("PQ_PROBE_FOLDER");
    if (!folder || !*folder)
        return;
    std::size_t length = std::strlen(folder);
    // /photos/ becomes /photos, as underFolder expects the slash after the prefix.
    while (length > 1 && folder[length - 1] == '/')
        --length;
    if (length >= sizeof g_folder)
        return;
    std::memcpy(g_folder, folder, length);
    g_folder[length] = '\0';
    // Set last, since a length above 0 turns the counting on.
    g_folderLength = length;
}

mode_t modeOf(int flags, va_list arguments)
{
    // The caller passes a mode only with these flags. O_TMPFILE includes the O_DIRECTORY bit, so
    // the whole mask is compared; otherwise a plain directory open would read an argument that is
    // not there.
    return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? mode_t(va_arg(arguments, int)) : 0;
}

} // namespace

// The total since loading, never reset here; a caller measuring one stretch takes the difference
// of two readings.
long pqProbePhotoOpens()
{
    return g_opens.load();
}

extern "C" {

// The checked forms glibc's fortified headers call when an open has no mode argument. Each goes on
// to its own namesake, which keeps glibc's check of the flags.
int __open_2(const char* path, int flags);
int __open64_2(const char* path, int flags);
int __openat_2(int fd, const char* path, int flags);
int __openat64_2(int fd, const char* path, int flags);

int open(const char* path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeOf(flags, arguments);
    va_end(arguments);
    // Looked up once, at the first call. The mode is passed on even when it is 0, as the real call
    // ignores it without a creating flag.
    static const auto call = real<int (*)(const char*, int, ...)>("open");
    note(AT_FDCWD, path, flags);
    return call(path, flags, mode);
}

int open64(const char* path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeOf(flags, arguments);
    va_end(arguments);
    static const auto call = real<int (*)(const char*, int, ...)>("open64");
    note(AT_FDCWD, path, flags);
    return call(path, flags, mode);
}

int openat(int fd, const char* path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeOf(flags, arguments);
    va_end(arguments);
    static const auto call = real<int (*)(int, const char*, int, ...)>("openat");
    // The descriptor goes along, so a relative path is resolved against the caller's directory.
    note(fd, path, flags);
    return call(fd, path, flags, mode);
}

int openat64(int fd, const char* path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeOf(flags, arguments);
    va_end(arguments);
    static const auto call = real<int (*)(int, const char*, int, ...)>("openat64");
    note(fd, path, flags);
    return call(fd, path, flags, mode);
}

int __open_2(const char* path, int flags)
{
    static const auto call = real<int (*)(const char*, int)>("__open_2");
    note(AT_FDCWD, path, flags);
    return call(path, flags);
}

int __open64_2(const char* path, int flags)
{
    static const auto call = real<int (*)(const char*, int)>("__open64_2");
    note(AT_FDCWD, path, flags);
    return call(path, flags);
}

int __openat_2(int fd, const char* path, int flags)
{
    static const auto call = real<int (*)(int, const char*, int)>("__openat_2");
    note(fd, path, flags);
    return call(fd, path, flags);
}

int __openat64_2(int fd, const char* path, int flags)
{
    static const auto call = real<int (*)(int, const char*, int)>("__openat64_2");
    note(fd, path, flags);
    return call(fd, path, flags);
}

// glibc's fopen does not open through the exported open, so it needs a definition of its own to be
// counted.
FILE* fopen(const char* path, const char* mode)
{
    static const auto call = real<FILE* (*)(const char*, const char*)>("fopen");
    note(AT_FDCWD, path, fopenFlags(mode));
    return call(path, mode);
}

FILE* fopen64(const char* path, const char* mode)
{
    static const auto call = real<FILE* (*)(const char*, const char*)>("fopen64");
    note(AT_FDCWD, path, fopenFlags(mode));
    return call(path, mode);
}

} // extern "C"
