/*
 * Prepares a report path, header and alternate stack in process-wide state, then installs a signal
 * handler and a terminate handler that write the report from that state. Both first try to claim
 * g_writer; the one that gets it builds its details in a fixed stack buffer and hands them to
 * writeReport(). The signal handler then restores the default action and raises the signal again,
 * while the terminate handler goes on to the earlier handler or abort(). The state must be filled
 * before the handlers go in, as they read it without a lock.
 */
#include "platform/crash/fatalhandlers.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <typeinfo>

#include <cxxabi.h>
#include <execinfo.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <QFile>

namespace pq::crash {

namespace {

constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP, SIGSYS};
// The array of this size sits on the failing thread's stack, 512 bytes with 8-byte pointers;
// deeper calls are cut from the report.
constexpr int kMaximumFrames = 64;
constexpr std::size_t kAlternateStackSize = 64 * 1024;

// Set before the handlers are installed, read by them; kept to the end of
// the process (a later installation replaces the header).
char g_reportPath[4096];
const char* g_header = nullptr;
// The header is counted, not terminated: this length is the bound on what writeReport() reads from
// g_header.
std::size_t g_headerLength = 0;
std::terminate_handler g_previousTerminate = nullptr;
// The thread that writes the report; 0 until one does.
std::atomic<pid_t> g_writer{0};
// A lock inside the atomic could be held by the very thread the signal interrupted, and the
// handler would then wait for ever.
static_assert(std::atomic<pid_t>::is_always_lock_free);

pid_t currentThreadId()
{
    // A raw system call, as not every glibc has a gettid() wrapper. A thread id is never 0, which
    // leaves 0 free to mean unclaimed.
    return static_cast<pid_t>(syscall(SYS_gettid));
}

// Returns literals, so the handler needs no memory for them; a signal added to kFatalSignals needs
// its own case here or it is reported as SIG?.
const char* signalName(int signal)
{
    switch (signal) {
    case SIGSEGV:
        return "SIGSEGV";
    case SIGBUS:
        return "SIGBUS";
    case SIGILL:
        return "SIGILL";
    case SIGFPE:
        return "SIGFPE";
    case SIGABRT:
        return "SIGABRT";
    case SIGTRAP:
        return "SIGTRAP";
    case SIGSYS:
        return "SIGSYS";
    }
    return "SIG?";
}

// Text built on the stack; what does not fit is cut off.
template <std::size_t Size>
struct Text {
    char data[Size];
    std::size_t length = 0;

    void add(const char* text)
    {
        while (*text && length < Size)
            data[length++] = *text++;
    }
    void addDecimal(long long value)
    {
        char digits[24];
        int count = 0;
        const bool negative = value < 0;
        // Unsigned subtraction also holds for the smallest long long, whose positive counterpart
        // does not fit the type. Digits come out last first: 120 is stored as 0, 2, 1 and copied
        // backwards, and the do loop gives 0 its one digit.
        unsigned long long rest = negative ? 0ULL - static_cast<unsigned long long>(value) : value;
        do {
            digits[count++] = static_cast<char>('0' + rest % 10);
            rest /= 10;
        } while (rest);
        if (negative)
            add("-");
        while (count > 0 && length < Size)
            data[length++] = digits[--count];
    }
    void addHex(std::uintptr_t value)
    {
        add("0x");
        // Two digits hold a byte, so an 8-byte pointer needs 16 at most; 0x1f is stored as f, 1
        // and copied backwards.
        char digits[2 * sizeof value];
        int count = 0;
        do {
            digits[count++] = "0123456789abcdef"[value & 0xf];
            value >>= 4;
        } while (value);
        while (count > 0 && length < Size)
            data[length++] = digits[--count];
    }
};

void writeAll(int fd, const char* data, std::size_t length)
{
    while (length > 0) {
        // write() may take less than asked: with 10 bytes to go and 4 written, the pointer moves
        // on by 4 and 6 remain. An interrupted call is repeated; another error drops the rest
        // silently.
        const ssize_t written = ::write(fd, data, length);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        data += written;
        length -= static_cast<std::size_t>(written);
    }
}

template <std::size_t Size>
void addThreadAndTime(Text<Size>& details)
{
    details.add("thread ");
    details.addDecimal(currentThreadId());
    details.add("\n");
    timespec now{};
    if (clock_gettime(CLOCK_REALTIME, &now) == 0) {
        details.add("time ");
        // Milliseconds since the epoch: 5 s and 250000000 ns give 5 * 1000 + 250 = 5250.
        details.addDecimal(static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000);
        details.add("\n");
    }
}

// Async-signal-safe.
void writeReport(const char* details, std::size_t detailsLength)
{
    if (g_reportPath[0] == '\0')
        return;
    // O_EXCL refuses a file that is already there, so an earlier report at this path is kept and
    // no new one is written. Mode 0600 gives access to the owner alone.
    const int fd = ::open(g_reportPath, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    writeAll(fd, g_header, g_headerLength);
    writeAll(fd, details, detailsLength);
    writeAll(fd, "backtrace\n", 10);
    void* frames[kMaximumFrames];
    const int count = backtrace(frames, kMaximumFrames);
    // Writes straight to the descriptor, where backtrace_symbols() would return allocated memory.
    backtrace_symbols_fd(frames, count, fd);
    ::fsync(fd);
    ::close(fd);
}

// The holder of mine writes the report; recursive is a further failure of the writing thread,
// including the SIGABRT that ends onTerminate(); other is a thread that came second.
enum class Claim { mine, recursive, other };

Claim claimReport()
{
    const pid_t self = currentThreadId();
    pid_t expected = 0;
    if (g_writer.compare_exchange_strong(expected, self))
        return Claim::mine;
    // A failed exchange puts the holder's id into expected: with 100 as the writer, thread 100
    // gets recursive and thread 200 gets other.
    return expected == self ? Claim::recursive : Claim::other;
}

void onFatalSignal(int signal, siginfo_t* info, void*)
{
    const int savedErrno = errno;
    const Claim claim = claimReport();
    if (claim == Claim::other) {
        // The writer ends the process.
        for (;;)
            ::pause();
    }
    if (claim == Claim::mine) {
        Text<512> details;
        details.add("kind signal\nsignal ");
        details.addDecimal(signal);
        details.add(" ");
        details.add(signalName(signal));
        details.add("\ncode ");
        details.addDecimal(info ? info->si_code : 0);
        details.add("\n");
        // For these signals the kernel stores the address of the fault in si_addr; a SIGABRT from
        // abort() uses the same space for the sender's fields.
        if (info && (signal == SIGSEGV || signal == SIGBUS || signal == SIGILL || signal == SIGFPE)) {
            details.add("address ");
            details.addHex(reinterpret_cast<std::uintptr_t>(info->si_addr));
            details.add("\n");
        }
        addThreadAndTime(details);
        writeReport(details.data, details.length);
    }
    // Die of the signal, as without the handler.
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    ::sigaction(signal, &fallback, nullptr);
    // The signal stays blocked while its handler runs, so the one raised here is pending until the
    // return and then takes the default action.
    errno = savedErrno;
    ::raise(signal);
}

// Not a signal handler: it may allocate, but writes through the same path.
void onTerminate()
{
    if (claimReport() == Claim::mine) {
        Text<1024> details;
        // Null when std::terminate() ran without an exception, as when a joinable std::thread is
        // destroyed.
        if (const std::type_info* type = abi::__cxa_current_exception_type()) {
            details.add("kind exception\nexception ");
            int status = 0;
            char* demangled = abi::__cxa_demangle(type->name(), nullptr, nullptr, &status);
            // St13runtime_error becomes std::runtime_error; when demangling fails, the raw name
            // serves. The name may point into the malloc'd buffer, so it is read to its end before
            // free().
            const char* name = status == 0 && demangled ? demangled : type->name();
            // One line, whatever the name holds.
            for (const char* c = name; *c; ++c) {
                const char one[2] = {*c == '\n' ? ' ' : *c, '\0'};
                details.add(one);
            }
            std::free(demangled);
            details.add("\n");
        } else {
            details.add("kind terminate\n");
        }
        addThreadAndTime(details);
        writeReport(details.data, details.length);
    }
    // The standard handler prints the exception and aborts; SIGABRT then
    // finds the report written.
    if (g_previousTerminate)
        g_previousTerminate();
    // A terminate handler must not return, so this covers a missing earlier handler as well as one
    // that comes back.
    std::abort();
}

// The handler may need the alternate stack until the process ends: it is
// made once and kept here for good (a later installation reuses it).
char* g_alternateStack = nullptr;
std::size_t g_alternateStackSize = 0;

void installAlternateStack()
{
    if (!g_alternateStack) {
        // SIGSTKSZ need not be a compile-time constant in glibc, so the larger size is picked at
        // run time.
        g_alternateStackSize = std::max<std::size_t>(kAlternateStackSize, static_cast<std::size_t>(SIGSTKSZ));
        g_alternateStack = new char[g_alternateStackSize];
    }
    stack_t stack{};
    stack.ss_sp = g_alternateStack;
    stack.ss_size = g_alternateStackSize;
    stack.ss_flags = 0;
    ::sigaltstack(&stack, nullptr);
}

} // namespace

void installFatalHandlers(const FatalHandlerSetup& setup)
{
    const QByteArray path = QFile::encodeName(setup.reportPath);
    const std::size_t pathLength = std::min<std::size_t>(path.size(), sizeof g_reportPath - 1);
    // Up to 4095 bytes leave room for the terminator. A longer path is not cut, as that would name
    // another file; the empty path turns the report off instead.
    if (pathLength == static_cast<std::size_t>(path.size())) {
        std::memcpy(g_reportPath, path.constData(), pathLength);
        g_reportPath[pathLength] = '\0';
    } else {
        g_reportPath[0] = '\0';
    }
    char* header = new char[std::max<qsizetype>(setup.header.size(), 1)];
    std::memcpy(header, setup.header.constData(), setup.header.size());
    // A later installation (a test's) replaces the header of an earlier one.
    const char* previous = g_header;
    g_headerLength = 0;
    g_header = header;
    g_headerLength = static_cast<std::size_t>(setup.header.size());
    delete[] previous;

    // The first backtrace() loads the unwinder, which allocates: not in a
    // signal handler.
    void* warmUp[1];
    backtrace(warmUp, 1);

    if (setup.catchFatalSignals) {
        installAlternateStack();
        struct sigaction action {};
        action.sa_sigaction = onFatalSignal;
        // SA_SIGINFO selects the three-argument handler. SA_ONSTACK moves it to the alternate
        // stack, without which an exhausted stack leaves no room to run it.
        action.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigemptyset(&action.sa_mask);
        for (int signal : kFatalSignals)
            ::sigaction(signal, &action, nullptr);
    }
    if (setup.catchUncaughtExceptions) {
        const std::terminate_handler previous = std::set_terminate(onTerminate);
        // On a second installation the previous handler is onTerminate itself; keeping that one
        // would make it call itself without end.
        if (previous != onTerminate)
            g_previousTerminate = previous;
    }
}

} // namespace pq::crash
