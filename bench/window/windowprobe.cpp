// The window's main thread watched from inside the process, for
// bench/window/largefolder.sh. Preloaded into the application (LD_PRELOAD);
// it does nothing unless PQ_WINDOW_PROBE names the file for its result.
//
// - A turn of the main loop is the time between two polls of the main
//   thread's event loop (GLib's poll function is wrapped): the longest turn
//   and the turns over 50 ms are the stalls, each written with when it
//   came, how long it took and its CPU time. Each turn is one chance for
//   input to be read, so the longest turn bounds the delay of a key.
//   A long turn also says what ran in it: the names the application gives
//   its tasks and posted work (pq_watch_work_name below, which
//   platform/core/worknames.cpp looks up), and for the rest the class of
//   the object an event of the loop went to, each with the time until the
//   next name.
// - While the window loads, a thread of the probe posts Down to the window
//   every 100 ms, as a user walking down the list does: the selection moves
//   on and the list scrolls, bringing new rows and covers. A key's latency
//   runs from its posting to the end of the turn that delivered it. The
//   keys stop after 30 s (PQ_PROBE_KEY_SECONDS), so the window can go idle;
//   idle is judged from then on.
//   With PQ_PROBE_KEYS=x the probe posts none and times the keys the window
//   system delivers (xdotool under Xvfb): from the server's time stamp of
//   the press, on the same monotonic clock, to the end of that turn.
// - The first groups are shown when the window's group list has rows.
// - The window is idle once the whole process used less than 5 % of a core
//   for 3 s after the keys. Then the main thread's CPU time (from the start of the
//   process), the peak memory and the photo opens are written as one JSON
//   object, and the application quits.
#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <pthread.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <glib.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>

#include "bench/window/probeopens.h"
#include "platform/core/ownthread.h"

namespace {

// The calling thread's time spent runnable but waiting for a core, from the
// scheduler's statistics (its second field, in ns); -1 where not kept.
double queuedMs(int schedstat)
{
    char text[96];
    const ssize_t got = schedstat < 0 ? -1 : pread(schedstat, text, sizeof text - 1, 0);
    if (got <= 0)
        return -1;
    text[got] = 0;
    unsigned long long running = 0, waiting = 0;
    if (std::sscanf(text, "%llu %llu", &running, &waiting) != 2)
        return -1;
    return double(waiting) / 1e6;
}

// The calling thread's voluntary switches: each is a wait for something
// (a lock, a reply, the disk), not for a core.
long voluntarySwitches()
{
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_nvcsw;
}

double clockMs(clockid_t clock)
{
    timespec now{};
    ::clock_gettime(clock, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

double nowMs()
{
    return clockMs(CLOCK_MONOTONIC);
}

// Taken when the library is loaded, before main().
const double g_started = nowMs();

// Marks the probe's own keys; the virtual key code carries their number.
constexpr quint32 kProbeScanCode = 0x7e57;
constexpr std::size_t kKeySlots = 1 << 14;

class Probe : public QObject {
public:
    explicit Probe(std::string resultPath)
        : m_resultPath(std::move(resultPath))
    {
        if (const char* timeout = std::getenv("PQ_PROBE_TIMEOUT"))
            m_timeoutMs = std::atof(timeout) * 1e3;
        const std::string keys = std::getenv("PQ_PROBE_KEYS") ? std::getenv("PQ_PROBE_KEYS") : "";
        m_keysWanted = keys != "0" && keys != "x";
        m_windowSystemKeys = keys == "x";
        if (const char* seconds = std::getenv("PQ_PROBE_KEY_SECONDS"))
            m_keySeconds = std::atof(seconds);
        if (const char* interval = std::getenv("PQ_PROBE_KEY_INTERVAL_MS"))
            m_keyIntervalMs = std::max(1, std::atoi(interval));
        m_debug = std::getenv("PQ_PROBE_DEBUG") != nullptr;
        // PQ_PROBE_WAITS=1 tells a long turn's waits apart; reading them
        // costs every turn some microseconds, so by default they are not.
        if (std::getenv("PQ_PROBE_WAITS") != nullptr)
            m_schedstat = open("/proc/thread-self/schedstat", O_RDONLY | O_CLOEXEC);
        // PQ_PROBE_DEBUG=N prints the turns over N ms; 50 by default.
        if (m_debug && std::atof(std::getenv("PQ_PROBE_DEBUG")) > 0)
            m_debugTurnMs = std::atof(std::getenv("PQ_PROBE_DEBUG"));
        QCoreApplication::instance()->installEventFilter(this);
        connect(&m_watch, &QTimer::timeout, this, [this] { watch(); });
        m_watch.start(20);
        connect(&m_sampler, &QTimer::timeout, this, [this] { sample(); });
        m_sampler.start(250);
    }

    ~Probe() override { stopKeys(); }

    // Something named runs on the main thread from now on.
    void workNamed(const char* name, double at)
    {
        if (m_running)
            ranFor(m_running, at - m_runningSince);
        m_running = name;
        m_runningSince = at;
    }

    // From the wrapped poll function: the main thread is between two turns.
    void turnEnded(double at)
    {
        if (m_running) {
            ranFor(m_running, at - m_runningSince);
            m_running = nullptr;
        }
        if (m_lastPollEnd > 0 && !m_done) {
            const double busy = at - m_lastPollEnd;
            if (busy > std::min(50.0, m_debugTurnMs)) {
                const double cpu = clockMs(CLOCK_THREAD_CPUTIME_ID) - m_lastPollEndCpu;
                const double queued = m_schedstat < 0 ? -1 : queuedMs(m_schedstat) - m_lastPollEndQueued;
                const long waits = m_schedstat < 0 ? -1 : voluntarySwitches() - m_lastPollEndWaits;
                if (m_debug && busy > m_debugTurnMs)
                    std::fprintf(stderr, "probe: turn of %.0f ms (%.0f ms on the CPU) at %.0f ms (monotonic %.3f s)%s\n",
                                 busy, cpu, m_lastPollEnd - g_started, m_lastPollEnd / 1000.0,
                                 m_turnAfterFirstFrame ? "" : " (before the first frame)");
                if (busy > 50.0 && m_turnAfterFirstFrame && m_longTurns.size() < 500) {
                    std::sort(m_ran.begin(), m_ran.end(),
                              [](const Ran& a, const Ran& b) { return a.ms > b.ms; });
                    m_ran.resize(std::min<std::size_t>(m_ran.size(), 4));
                    m_longTurns.push_back({m_lastPollEnd - g_started, busy, cpu, queued, waits, m_ran});
                }
            }
            // From the window's first frame on screen: before it, the user
            // has nothing to wait for.
            if (m_turnAfterFirstFrame) {
                if (busy > m_longestStall) {
                    m_longestStall = busy;
                    m_longestStallAt = m_lastPollEnd - g_started;
                }
                if (busy > 50.0)
                    ++m_stallsOver50;
                ++m_turns;
            }
        }
        if (m_deliveredKey >= 0) {
            const double posted = m_postedAt[std::size_t(m_deliveredKey) % kKeySlots].load();
            if (!m_done)
                m_keyLatencies.push_back(at - posted);
            m_deliveredKey = -1;
        }
        if (m_deliveredStamp) {
            // The server stamps in milliseconds of the monotonic clock, cut
            // to 32 bits.
            const double latency = double(quint32(quint64(at)) - *m_deliveredStamp);
            if (!m_done && latency >= 0 && latency < 60e3)
                m_keyLatencies.push_back(latency);
            m_deliveredStamp.reset();
        }
    }

    void pollReturned(double at)
    {
        m_ran.clear();
        m_lastPollEnd = at;
        m_lastPollEndCpu = clockMs(CLOCK_THREAD_CPUTIME_ID);
        if (m_schedstat >= 0) {
            m_lastPollEndQueued = queuedMs(m_schedstat);
            m_lastPollEndWaits = voluntarySwitches();
        }
        // The turn that shows the first frame (the window system's own
        // start) is not counted.
        m_turnAfterFirstFrame = m_framed.load();
    }

protected:
    bool eventFilter(QObject* receiver, QEvent* event) override
    {
        if (isLoopEvent(event->type()) && receiver)
            workNamed(eventName(receiver, event->type()), nowMs());
        if (event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            if (key->nativeScanCode() == kProbeScanCode) {
                m_deliveredKey = int(key->nativeVirtualKey());
            } else if (m_windowSystemKeys && key->spontaneous() && key->timestamp() != m_lastStamp) {
                // Seen once per object it passes; timed once.
                m_lastStamp = key->timestamp();
                m_deliveredStamp = key->timestamp();
            }
        }
        return false;
    }

private:
    // What ran in a turn, by name, and for how long.
    struct Ran {
        const char* name;
        double ms;
    };

    void ranFor(const char* name, double ms)
    {
        for (Ran& ran : m_ran) {
            if (ran.name == name || std::strcmp(ran.name, name) == 0) {
                ran.ms += ms;
                return;
            }
        }
        m_ran.push_back({name, ms});
    }

    // Events the loop delivers (posted, timers, the window system's), not
    // the ones code sends while it runs.
    static bool isLoopEvent(QEvent::Type type)
    {
        switch (type) {
        case QEvent::MetaCall:
        case QEvent::Timer:
        case QEvent::UpdateRequest:
        case QEvent::FutureCallOut:
        case QEvent::DeferredDelete:
        case QEvent::PolishRequest:
        case QEvent::UpdateLater:
        case QEvent::LayoutRequest:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::Expose:
        case QEvent::SockAct:
            return true;
        default:
            return type >= QEvent::User;
        }
    }

    const char* eventName(QObject* receiver, QEvent::Type type)
    {
        const auto key = std::make_pair(static_cast<const void*>(receiver->metaObject()), int(type));
        auto it = m_eventNames.find(key);
        if (it == m_eventNames.end())
            it = m_eventNames
                     .emplace(key, std::string("event ") + std::to_string(int(type)) + " to "
                                       + receiver->metaObject()->className())
                     .first;
        return it->second.c_str();
    }

    QQuickWindow* shownWindow() const
    {
        for (QWindow* window : QGuiApplication::topLevelWindows()) {
            if (auto* quick = qobject_cast<QQuickWindow*>(window); quick && quick->isVisible())
                return quick;
        }
        return nullptr;
    }

    // The group list on screen (the level's rows, or the plain list of
    // root groups) with rows, found among the items drawn.
    static bool shownListHasRows(QQuickItem* item)
    {
        if (!item || !item->isVisible())
            return false;
        const QString name = item->objectName();
        if ((name == QLatin1String("rowList") || name == QLatin1String("rootGroupList"))
            && item->property("count").toInt() > 0)
            return true;
        const auto children = item->childItems();
        return std::any_of(children.begin(), children.end(), [](QQuickItem* child) { return shownListHasRows(child); });
    }

    void watch()
    {
        if (!m_window) {
            m_window = shownWindow();
            if (m_window) {
                m_keysEndAt = nowMs() + ((m_keysWanted || m_windowSystemKeys) ? m_keySeconds * 1e3 : 0.0);
                connect(m_window, &QQuickWindow::frameSwapped, this, [this] { m_framed = true; }, Qt::DirectConnection);
                if (m_keysWanted)
                    startKeys(m_window);
            }
        }
        if (m_window && m_firstGroupsMs < 0 && shownListHasRows(m_window->contentItem()))
            m_firstGroupsMs = nowMs() - g_started;
        if (m_firstGroupsMs >= 0)
            m_watch.stop();
        if (m_debug && ++m_watchTurns % 100 == 0) {
            std::fprintf(stderr, "probe: window %p, first groups %.0f ms\n", static_cast<void*>(m_window.data()),
                         m_firstGroupsMs);
        }
    }

    void sample()
    {
        // First among the application's filters again: the window's key
        // monitor, installed later, takes the keys it handles.
        QCoreApplication::instance()->installEventFilter(this);
        const double at = nowMs();
        m_samples.push_back({at, clockMs(CLOCK_PROCESS_CPUTIME_ID), clockMs(CLOCK_THREAD_CPUTIME_ID)});
        while (m_samples.size() > 2 && at - m_samples[1].at >= 3000.0)
            m_samples.pop_front();
        const Sample& from = m_samples.front();
        // Not while keys are pressed: idle is the quiet after them.
        const bool quiet = m_firstGroupsMs >= 0 && m_keysEndAt >= 0 && from.at >= m_keysEndAt
            && at - from.at >= 3000.0 && m_samples.back().processCpu - from.processCpu < 0.05 * (at - from.at);
        const bool late = m_timeoutMs > 0 && at - g_started > m_timeoutMs;
        if (m_debug)
            std::fprintf(stderr, "probe: %.0f ms, process CPU %.0f ms over the last %.0f ms, resident %.0f MB\n",
                         at - g_started, m_samples.back().processCpu - from.processCpu, at - from.at,
                         statusMb("VmRSS:"));
        if (quiet || late)
            finish(quiet ? from : m_samples.back(), !quiet);
    }

    struct Sample {
        double at;
        double processCpu;
        double mainCpu;
    };

    void startKeys(QWindow* window)
    {
        // Keys go to the focused item of the active window, as a user's
        // would once the window is clicked.
        window->requestActivate();
        // Made here: the device is set up on the main thread.
        const QInputDevice* keyboard = QInputDevice::primaryKeyboard();
        m_keysRunning = true;
        m_keys = pq::platform::OwnThread([this, window, keyboard] {
            int number = 0;
            const double until = nowMs() + m_keySeconds * 1e3;
            while (m_keysRunning && nowMs() < until) {
                std::this_thread::sleep_for(std::chrono::milliseconds(m_keyIntervalMs));
                if (!m_keysRunning)
                    break;
                m_postedAt[std::size_t(number) % kKeySlots] = nowMs();
                const int key = Qt::Key_Down;
                QCoreApplication::postEvent(window, new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier,
                                                                  kProbeScanCode, quint32(number), 0, QString(),
                                                                  false, 1, keyboard));
                QCoreApplication::postEvent(window, new QKeyEvent(QEvent::KeyRelease, key, Qt::NoModifier, 0, 0, 0,
                                                                  QString(), false, 1, keyboard));
                ++number;
                m_keysSent = number;
            }
        });
    }

    void stopKeys()
    {
        m_keysRunning = false;
        m_keys.join();
    }

    // A memory figure of /proc/self/status, in MB.
    static double statusMb(const char* field)
    {
        std::ifstream status("/proc/self/status");
        std::string line;
        const std::size_t length = std::strlen(field);
        while (std::getline(status, line)) {
            if (line.compare(0, length, field) == 0)
                return std::atof(line.c_str() + length) / 1024.0;
        }
        return 0.0;
    }

    static double peakRssMb() { return statusMb("VmHWM:"); }

    void finish(const Sample& idle, bool timedOut)
    {
        if (m_done)
            return;
        m_done = true;
        stopKeys();
        m_sampler.stop();
        m_watch.stop();
        std::vector<double> latencies = m_keyLatencies;
        std::sort(latencies.begin(), latencies.end());
        auto percentile = [&](double p) {
            if (latencies.empty())
                return -1.0;
            const std::size_t index = std::min(latencies.size() - 1, std::size_t(std::ceil(p * latencies.size())) - 1);
            return latencies[index];
        };
        // The long turns: when (ms from the start), how long, on the CPU,
        // waiting for a core, how many waits for anything else, and what
        // ran longest in them.
        std::string longTurns = "[";
        for (const LongTurn& turn : m_longTurns) {
            char item[96];
            std::snprintf(item, sizeof item, "%s[%.0f, %.1f, %.1f, %.1f, %ld, [", longTurns.size() > 1 ? ", " : "",
                          turn.at, turn.ms, turn.cpuMs, turn.queuedMs, turn.waits);
            longTurns += item;
            for (std::size_t i = 0; i < turn.ran.size(); ++i) {
                std::snprintf(item, sizeof item, "%s[\"", i > 0 ? ", " : "");
                longTurns += item;
                for (const char* c = turn.ran[i].name; *c; ++c) {
                    if (*c == '"' || *c == '\\')
                        longTurns += '\\';
                    longTurns += std::isprint(static_cast<unsigned char>(*c)) ? *c : '?';
                }
                std::snprintf(item, sizeof item, "\", %.1f]", turn.ran[i].ms);
                longTurns += item;
            }
            longTurns += "]]";
        }
        longTurns += "]";
        char json[1024];
        std::snprintf(json, sizeof json,
                      "{\"firstGroupsMs\": %.0f, \"idleMs\": %.0f, \"mainThreadCpuMs\": %.0f, \"processCpuMs\": %.0f, "
                      "\"longestStallMs\": %.1f, \"longestStallAtMs\": %.0f, \"stallsOver50ms\": %ld, \"turns\": %ld, \"keyLatencyP90Ms\": %.1f, "
                      "\"keyLatencyMaxMs\": %.1f, \"keys\": %zu, \"peakRssMb\": %.0f, \"photoOpens\": %ld, "
                      "\"timedOut\": %s, \"longTurns\": ",
                      m_firstGroupsMs, idle.at - g_started, idle.mainCpu, idle.processCpu, m_longestStall,
                      m_longestStallAt, m_stallsOver50, m_turns, percentile(0.9), latencies.empty() ? -1.0 : latencies.back(),
                      latencies.size(), peakRssMb(), pqProbePhotoOpens(), timedOut ? "true" : "false");
        if (std::FILE* out = std::fopen(m_resultPath.c_str(), "w")) {
            std::fputs(json, out);
            std::fputs(longTurns.c_str(), out);
            std::fputs("}\n", out);
            std::fclose(out);
        }
        if (std::getenv("PQ_PROBE_STAY") == nullptr)
            QCoreApplication::quit();
    }

    struct LongTurn {
        double at;
        double ms;
        double cpuMs;
        double queuedMs;
        long waits;
        std::vector<Ran> ran;
    };

    std::string m_resultPath;
    double m_timeoutMs = 900e3;
    bool m_keysWanted = true;
    bool m_windowSystemKeys = false;
    double m_keySeconds = 30.0;
    int m_keyIntervalMs = 100;
    std::optional<quint32> m_deliveredStamp;
    quint64 m_lastStamp = 0;
    std::vector<LongTurn> m_longTurns;
    // When the keys stop (the window's appearance and the key seconds).
    double m_keysEndAt = -1;
    bool m_debug = false;
    double m_debugTurnMs = 50.0;
    long m_watchTurns = 0;
    QTimer m_watch;
    QTimer m_sampler;
    QPointer<QQuickWindow> m_window;
    double m_firstGroupsMs = -1;
    double m_lastPollEndCpu = 0;
    double m_lastPollEndQueued = 0;
    long m_lastPollEndWaits = 0;
    // The main thread's scheduler statistics, opened on it; -1 unless asked.
    int m_schedstat = -1;
    std::deque<Sample> m_samples;
    double m_lastPollEnd = 0;
    double m_longestStall = 0;
    double m_longestStallAt = 0;
    std::atomic<bool> m_framed{false};
    bool m_turnAfterFirstFrame = false;
    long m_stallsOver50 = 0;
    long m_turns = 0;
    int m_deliveredKey = -1;
    std::vector<double> m_keyLatencies;
    std::array<std::atomic<double>, kKeySlots> m_postedAt{};
    pq::platform::OwnThread m_keys;
    std::atomic<bool> m_keysRunning{false};
    std::atomic<std::size_t> m_keysSent{0};
    bool m_done = false;
    std::vector<Ran> m_ran;
    const char* m_running = nullptr;
    double m_runningSince = 0;
    std::map<std::pair<const void*, int>, std::string> m_eventNames;
};

Probe* g_probe = nullptr;
GPollFunc g_poll = nullptr;
pthread_t g_mainThread;

gint wrappedPoll(GPollFD* fds, guint count, gint timeout)
{
    if (g_probe)
        g_probe->turnEnded(nowMs());
    const gint result = g_poll(fds, count, timeout);
    if (g_probe)
        g_probe->pollReturned(nowMs());
    return result;
}

void installProbe()
{
    const char* result = std::getenv("PQ_WINDOW_PROBE");
    if (!result || !*result)
        return;
    GMainContext* context = g_main_context_default();
    g_poll = g_main_context_get_poll_func(context);
    g_main_context_set_poll_func(context, wrappedPoll);
    g_mainThread = ::pthread_self();
    g_probe = new Probe(result);
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, [] {
        // The probe's thread ends before the window goes.
        delete g_probe;
        g_probe = nullptr;
    });
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(installProbe)

// The application names its work here (platform/core/worknames.cpp); only
// the main thread's names are kept. The names live as long as the process.
extern "C" __attribute__((visibility("default"))) void pq_watch_work_name(const char* name)
{
    if (g_probe && name && ::pthread_equal(::pthread_self(), g_mainThread))
        g_probe->workNamed(name, nowMs());
}
