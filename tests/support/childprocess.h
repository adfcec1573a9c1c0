// A helper process for tests that need a real second process (two processes
// taking turns on a store, a run killed part way, a command line beside the
// session). Started with posix_spawn, whose child runs only the C library's
// own code until it execs. Qt 6.4's QProcess forks with a raw
// clone(CLONE_VM|CLONE_VFORK) whose child calls functions ThreadSanitizer
// intercepts, in the parent's memory: the sanitizer's state of the parent's
// thread is then spoilt, and it misses hand-offs between threads in the
// tests that follow.
//
// Standard input is /dev/null; standard output and error go to anonymous
// files, so a talkative child never blocks on a full pipe and what it wrote
// stays readable after it ended. Waiting polls without an event loop, as
// QProcess's waitFor* calls do.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <string>
#include <vector>

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>

#include "support/pollwait.h"

extern char** environ;

namespace pq::test {

class ChildProcess {
public:
    ChildProcess() = default;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // A child still running is killed (continued first, should it be
    // stopped) and reaped: a test that failed half way leaves no process.
    ~ChildProcess()
    {
        if (isRunning()) {
            kill();
            int status = 0;
            while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
            }
        }
        for (const int fd : {m_out.fd, m_err.fd}) {
            if (fd >= 0)
                ::close(fd);
        }
    }

    // Starts `program` (a path) with `arguments`, in this process's
    // environment with the NAME=value words of `environment` set over it.
    // False, with the reason in errorString(), when it cannot start; once.
    bool start(const QString& program, const QStringList& arguments, const QStringList& environment = {})
    {
        if (m_pid > 0 || m_out.fd >= 0)
            return fail(QStringLiteral("already started"));
        m_out.fd = ::memfd_create("child-stdout", MFD_CLOEXEC);
        m_err.fd = ::memfd_create("child-stderr", MFD_CLOEXEC);
        if (m_out.fd < 0 || m_err.fd < 0)
            return fail(QStringLiteral("no file for the output: ") + QString::fromLocal8Bit(std::strerror(errno)));

        // Everything the child is given is made before it is spawned.
        std::vector<QByteArray> words{QFile::encodeName(program)};
        for (const QString& a : arguments)
            words.push_back(a.toLocal8Bit());
        std::vector<QByteArray> set;
        for (const QString& w : environment)
            set.push_back(w.toLocal8Bit());
        std::vector<QByteArray> variables;
        for (char** e = environ; *e; ++e) {
            const QByteArray variable(*e);
            const QByteArray name = variable.left(variable.indexOf('=') + 1);
            const auto replaces = [&](const QByteArray& w) { return w.startsWith(name); };
            if (name.isEmpty() || std::none_of(set.begin(), set.end(), replaces))
                variables.push_back(variable);
        }
        variables.insert(variables.end(), set.begin(), set.end());
        std::vector<char*> argv;
        for (QByteArray& w : words)
            argv.push_back(w.data());
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (QByteArray& v : variables)
            envp.push_back(v.data());
        envp.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, m_out.fd, STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, m_err.fd, STDERR_FILENO);
        // The test's own files (a store's lock among them) stay its own.
        posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
        // Signals as a fresh process has them, whatever the test's threads
        // block or ignore.
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        sigset_t all;
        sigset_t none;
        sigfillset(&all);
        sigemptyset(&none);
        posix_spawnattr_setsigdefault(&attributes, &all);
        posix_spawnattr_setsigmask(&attributes, &none);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
        pid_t pid = -1;
        const int error = ::posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), envp.data());
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
        if (error != 0)
            return fail(program + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(error)));
        m_pid = pid;
        return true;
    }

    // -1 until it started.
    pid_t processId() const { return m_pid; }
    QString errorString() const { return m_error; }

    // Whether it was started and has not ended; reaps it once it has.
    bool isRunning()
    {
        if (m_pid <= 0 || m_ended)
            return false;
        int status = 0;
        const pid_t done = ::waitpid(m_pid, &status, WNOHANG);
        if (done == m_pid && (WIFEXITED(status) || WIFSIGNALED(status))) {
            m_ended = true;
            m_status = status;
        } else if (done < 0 && errno == ECHILD) {
            // Reaped by someone else: ended, with no status to tell.
            m_ended = true;
            m_status = -1;
        }
        return !m_ended;
    }

    // Kills it (SIGKILL, then SIGCONT should it be stopped) if it runs.
    void kill()
    {
        if (isRunning()) {
            ::kill(m_pid, SIGKILL);
            ::kill(m_pid, SIGCONT);
        }
    }

    // Whether it has ended within `limitMs` (true at once when it had).
    bool waitForFinished(int limitMs)
    {
        if (m_pid <= 0)
            return false;
        return waitFor([this] { return !isRunning(); }, std::chrono::milliseconds(limitMs));
    }

    // Whether it wrote to its standard output what was not read yet, within
    // `limitMs`; false at once when it has ended with nothing new.
    bool waitForReadyRead(int limitMs)
    {
        if (m_pid <= 0)
            return false;
        bool ready = false;
        waitFor([&] {
            const bool ended = !isRunning();
            ready = m_out.unread();
            return ready || ended;
        }, std::chrono::milliseconds(limitMs));
        return ready;
    }

    // What it wrote since the last read.
    QByteArray readAllStandardOutput() { return m_out.readNew(); }
    QByteArray readAllStandardError() { return m_err.readNew(); }

    // Ended by a signal (killed, or crashed).
    bool crashed() const { return m_ended && m_status != -1 && WIFSIGNALED(m_status); }
    // Its exit code once it ended by itself; -1 otherwise.
    int exitCode() const { return m_ended && m_status != -1 && WIFEXITED(m_status) ? WEXITSTATUS(m_status) : -1; }

private:
    struct Output {
        int fd = -1;
        off_t read = 0;

        bool unread() const
        {
            struct stat info {};
            return fd >= 0 && ::fstat(fd, &info) == 0 && info.st_size > read;
        }
        QByteArray readNew()
        {
            QByteArray bytes;
            if (fd < 0)
                return bytes;
            char buffer[4096];
            ssize_t n;
            while ((n = ::pread(fd, buffer, sizeof buffer, read)) > 0 || (n < 0 && errno == EINTR)) {
                if (n > 0) {
                    bytes.append(buffer, n);
                    read += n;
                }
            }
            return bytes;
        }
    };

    bool fail(const QString& reason)
    {
        m_error = reason;
        return false;
    }

    pid_t m_pid = -1;
    bool m_ended = false;
    int m_status = 0;
    Output m_out;
    Output m_err;
    QString m_error;
};

} // namespace pq::test
