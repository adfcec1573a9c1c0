// The decisions a process made while another one held the store, kept at
// once beside the decisions file without the store's lock, so that they
// outlive the process when it ends before it could save them.
//
// Each process appends to a journal of its own,
// "<the decisions file's folder>/review-decisions.journal-<pid>-<tag>",
// which it keeps locked (flock) while it lives. One line per entry:
//
//     <length> <checksum> <JSON>\n
//
// the JSON a decisions envelope of the entry's asset decisions and stack
// records (whole identities: an entry finds its photo as the file's
// decisions do, never by place), the length its bytes and the checksum
// their FNV-1a 64 in hex. A line is used whole or not at all: a torn last
// line (no newline: the process ended while writing it) is ignored, and any
// other line that does not check makes the journal damaged.
//
// A journal whose lock is free belongs to a process that ended: a load takes
// it up (its entries join what was loaded), and it is removed once a save
// has written them. A damaged one is moved aside, never removed
// ("<journal>.corrupt-<UTC stamp>"), and what it held whole is used.
//
// Threads: main thread only; every call blocks on small files.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "decisions/decisionproblem.h"
#include "decisions/reviewdecisionsenvelope.h"

namespace pq::decisions {

class ReviewDecisionsJournal {
public:
    static const QString filePrefix;

    // `folder`: the decisions file's folder.
    ReviewDecisionsJournal(QString folder, std::string sourceId);
    // Lets the own journal's lock go; the journal stays until a save wrote
    // what it holds (clearOwn()), for the next load when none did.
    ~ReviewDecisionsJournal();

    ReviewDecisionsJournal(const ReviewDecisionsJournal&) = delete;
    ReviewDecisionsJournal& operator=(const ReviewDecisionsJournal&) = delete;

    // Appends one entry to the own journal, made and locked at the first
    // append. Throws DecisionFailure: the step, the file and the system's
    // reason.
    void append(const ReviewDecisionsEnvelope& entry);
    // Entries appended since the own journal was last cleared.
    std::uint64_t appends() const { return m_appends; }
    // The own journal; empty before the first append.
    const QString& ownPath() const { return m_path; }
    // What the own journal holds was saved: it goes.
    void clearOwn();

    struct Damaged {
        QString file;
        QString asidePath;
        // The first line that does not check, and why.
        DecisionDamage reason;
        // Entries read whole from it.
        std::size_t keptAssets = 0;
        std::size_t keptStacks = 0;
    };
    struct Taken {
        // The entries of every journal taken up, merged; none when no
        // journal held any.
        std::optional<ReviewDecisionsEnvelope> entries;
        // To remove once a save wrote the entries.
        QStringList files;
        std::vector<Damaged> damaged;
    };
    // The journals of processes that ended (their lock is free), not the
    // own one. `asideStamp` names the files of damaged ones set aside.
    Taken takeUpEnded(const QString& asideStamp);
    // Removes journals taken up; one already gone is no error.
    static void remove(const QStringList& files);

    struct Parsed {
        std::vector<ReviewDecisionsEnvelope> entries;
        // Why it is damaged, on its first line that does not check; none
        // when every line checks (a torn last line is not damage).
        std::optional<DecisionDamage> damage;
    };
    static Parsed parse(const QByteArray& bytes);
    // The line of one entry, its newline included.
    static QByteArray line(const ReviewDecisionsEnvelope& entry);

private:
    QString m_folder;
    std::string m_sourceId;
    QString m_path;
    int m_fd = -1;
    std::uint64_t m_appends = 0;
};

} // namespace pq::decisions
