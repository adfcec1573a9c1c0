/* Preloaded into a process under test (LD_PRELOAD) to make writes of some
 * files fail as a full, broken or read-only disk makes them fail. The
 * variable PQ_FAIL_WRITES holds rules separated by ';', each
 * "<part of a path>=<ENOSPC|EIO|EROFS>": opening a file whose path holds
 * the part for writing fails with that error. Every other call goes through
 * unchanged. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>

static int failureFor(const char* path, int flags)
{
    if (!path || (flags & (O_WRONLY | O_RDWR | O_CREAT)) == 0)
        return 0;
    const char* rules = getenv("PQ_FAIL_WRITES");
    if (!rules)
        return 0;
    while (*rules) {
        const char* end = strchr(rules, ';');
        const size_t length = end ? (size_t)(end - rules) : strlen(rules);
        const char* equals = memchr(rules, '=', length);
        if (equals) {
            const size_t partLength = (size_t)(equals - rules);
            const size_t errorLength = length - partLength - 1;
            char part[512];
            if (partLength > 0 && partLength < sizeof part) {
                memcpy(part, rules, partLength);
                part[partLength] = '\0';
                if (strstr(path, part)) {
                    if (errorLength == 6 && strncmp(equals + 1, "ENOSPC", 6) == 0)
                        return ENOSPC;
                    if (errorLength == 5 && strncmp(equals + 1, "EROFS", 5) == 0)
                        return EROFS;
                    return EIO;
                }
            }
        }
        if (!end)
            break;
        rules = end + 1;
    }
    return 0;
}

/* What every wrapper does: refuses by the rules, else hands the call to the
 * real function of its name (openat's kind with `at`). */
static int passOn(const char* name, void** real, int at, int folder, const char* path, int flags, mode_t mode)
{
    const int error = failureFor(path, flags);
    if (error) {
        errno = error;
        return -1;
    }
    if (!*real)
        *real = dlsym(RTLD_NEXT, name);
    if (at)
        return ((int (*)(int, const char*, int, ...))*real)(folder, path, flags, mode);
    return ((int (*)(const char*, int, ...))*real)(path, flags, mode);
}

/* The mode the call passes after its flags, when it passes one. */
#define PQ_MODE_AFTER(flags, mode)                                                                                   \
    if ((flags) & (O_CREAT | __O_TMPFILE)) {                                                                         \
        va_list arguments;                                                                                           \
        va_start(arguments, flags);                                                                                  \
        mode = va_arg(arguments, mode_t);                                                                            \
        va_end(arguments);                                                                                           \
    }

#define PQ_OPEN(name)                                                                                                \
    int name(const char* path, int flags, ...)                                                                       \
    {                                                                                                                \
        mode_t mode = 0;                                                                                             \
        PQ_MODE_AFTER(flags, mode)                                                                                   \
        static void* real = 0;                                                                                       \
        return passOn(#name, &real, 0, AT_FDCWD, path, flags, mode);                                                 \
    }

#define PQ_OPENAT(name)                                                                                              \
    int name(int folder, const char* path, int flags, ...)                                                           \
    {                                                                                                                \
        mode_t mode = 0;                                                                                             \
        PQ_MODE_AFTER(flags, mode)                                                                                   \
        static void* real = 0;                                                                                       \
        return passOn(#name, &real, 1, folder, path, flags, mode);                                                   \
    }

PQ_OPEN(open)
PQ_OPEN(open64)
PQ_OPENAT(openat)
PQ_OPENAT(openat64)
