// What went wrong with the application's stored files, for the user: a file
// that could not be read (its store keeps it as it is and runs read-only), a
// damaged file that was moved aside (with what could be kept from it), or a
// save that failed (the data stays in memory and the save is tried again).
//
// The stores report here; the window shows each new problem once, and the
// command-line tool prints what is left when it ends and fails while a
// problem still stands. A problem is known by its file and kind: reporting it
// again changes nothing for the user, and the store resolves it once the
// file is read or written again.
//
// Threads: main thread only.
#pragma once

#include <functional>
#include <vector>

#include <QObject>
#include <QString>

namespace pq::storage {

class StoreProblems : public QObject {
    Q_OBJECT

public:
    enum class Kind {
        // There but not readable: nothing is saved over it.
        unreadable,
        // Damaged, moved aside; news rather than a failure.
        setAside,
        // The last save of the file failed.
        saveFailed,
        // A write waits for another process to let the store go; news that
        // ends once the wait does.
        waiting,
    };

    struct Problem {
        Kind kind = Kind::saveFailed;
        // The store's file.
        QString file;
        // A short title and the whole text, with files and reasons (the
        // command line prints it).
        QString title;
        QString message;
        // What the window's alert says, in the user's words without paths
        // (none: the message), the paths and reasons behind its "Show
        // Details" (none: no details), and the words of its button that
        // acknowledges (none: "OK").
        QString summary;
        QString details;
        QString acknowledgeLabel;
        // Called once the user has seen the problem (acknowledge()).
        std::function<void()> onSeen;

        // Whether the file still stands wrong (not mere news).
        bool isFailure() const { return kind != Kind::setAside && kind != Kind::waiting; }
    };

    explicit StoreProblems(QObject* parent = nullptr);
    ~StoreProblems() override;

    // Announces the problem (problemReported) unless one of its file and
    // kind is standing already; that one keeps its place and text.
    void report(Problem problem);
    // The problem of the file and kind is over (announced by problemsChanged).
    void resolve(const QString& file, Kind kind);
    // The user has seen the problem: its onSeen runs, once. News (setAside)
    // leaves the board then; failures stay until resolved.
    void acknowledge(const QString& file, Kind kind);
    // Words for the window's alert of a standing problem (announced by
    // problemsChanged); nothing without one.
    void describe(const QString& file, Kind kind, QString summary, QString details, QString acknowledgeLabel);
    // The standing problem of the file and kind, or null.
    const Problem* problem(const QString& file, Kind kind) const;

    const std::vector<Problem>& problems() const { return m_problems; }
    bool hasFailures() const;
    // Every problem as one line each: "<message>".
    QStringList lines() const;

Q_SIGNALS:
    // A new problem; its index in problems().
    void problemReported(int index);
    void problemsChanged();

private:
    std::vector<Problem>::iterator find(const QString& file, Kind kind);

    std::vector<Problem> m_problems;
};

} // namespace pq::storage
