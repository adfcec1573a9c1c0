// Gives memory the window's work has freed back to the system while the
// window stays open.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>

#include <QObject>
#include <QThreadPool>
#include <QTimer>

namespace pq::platform {

// glibc keeps what a thread frees inside its heap, for reuse, and returns
// only the free memory at a heap's end. Loading a large folder frees a lot
// in the middle (the walk's lists, the rows of each publication, the
// catalog's batches): at 50,000 photos about 80 MB stayed resident after
// the window went idle, and a later phase on another heap could not reuse
// it. Once a second, when more than `threshold` bytes have been freed since
// the last release, the free pages go back, on a thread of its own. (Given-back
// pages stay counted as free: the count is read against its lowest since.)
// The timer's look at the free bytes runs on that thread too: the allocator
// walks every heap's free lists for it, which at a hundred thousand photos
// took the window's thread 10 to 20 ms every second.
// A look and a release take every heap's lock in turn, the window thread's
// heap included, and a malloc or free there waits meanwhile: a release of a
// few hundred MB held it 100 to 200 ms, the length of a frozen window. So the
// timer looks only after a whole interval in which the window's thread was
// quiet: under a tenth of it on the CPU and no input from the user.
class HeapReleaser : public QObject {
    Q_OBJECT
public:
    static constexpr std::size_t defaultThreshold = std::size_t(32) << 20;
    static constexpr std::chrono::milliseconds defaultInterval{1000};

    explicit HeapReleaser(std::size_t threshold = defaultThreshold, QObject* parent = nullptr,
                          std::chrono::milliseconds interval = defaultInterval);
    ~HeapReleaser() override;

    // Starts a release when enough was freed since the last one and none is
    // running; whether it started one. Looks at the heap on the calling
    // thread; the timer does the same on the releaser's thread.
    bool releaseIfWorthIt();

Q_SIGNALS:
    // A release started by releaseIfWorthIt() or by the timer has ended (on
    // this thread).
    void released();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct State {
        // A look or a release is running.
        std::atomic<bool> running{false};
        // The free bytes at their lowest since the last release.
        std::atomic<std::size_t> baseline{0};
    };
    // Whether `free` bytes are worth a release; if so the baseline moves to
    // them.
    static bool worthIt(State& state, std::size_t free, std::size_t threshold);
    void lookOnItsThread();
    // On the timer: whether the window's thread was quiet since the last
    // tick, and a new interval begins.
    bool wasQuiet();

    std::size_t m_threshold;
    // A thread of its own: the worker pools may have a folder's analysis
    // queued, and the release is worth most while they do.
    QThreadPool m_thread;
    QTimer m_timer;
    // The window thread's CPU time and the clock at the last tick.
    std::chrono::nanoseconds m_tickCpu{};
    std::chrono::nanoseconds m_tickAt{};
    bool m_inputSinceTick = false;
    // Shared with the look and the release running on the releaser's
    // thread.
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

} // namespace pq::platform
