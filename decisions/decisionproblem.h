// What went wrong with the review decisions' files, or holds the actions
// that depend on knowing every decision, as a value: its kind, the file it is
// known by, the file read and the one kept aside, the counts kept and the
// cause. The decisions make no words: a DecisionTexts made above them (the
// session's, which the window and the command line share) words each value.
//
// Threads: any (values); a DecisionTexts is called on the main thread.
#pragma once

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <utility>

#include <QString>

namespace pq::decisions {

// Why a decisions file or a journal's line could not be read, without
// words: what is wrong, where, and what was read there.
struct DecisionDamage {
    enum class Kind {
        // The shared JSON reader's own reason, as it came (`read`).
        told,
        // The text is not JSON.
        notJson,
        // The value at `field` is not there, a rating beyond any rating, a
        // sequence number below zero, or not a whole number at all (`read`:
        // the value as written).
        missing,
        ratingOutOfRange,
        negativeSequenceNumber,
        notSequenceNumber,
        // A journal's line without its length and checksum, or with ones its
        // JSON does not match.
        noLengthAndChecksum,
        lengthMismatch,
        checksumMismatch,
    };

    static DecisionDamage of(Kind kind, QString field = QString(), QString read = QString())
    {
        DecisionDamage damage;
        damage.kind = kind;
        damage.field = std::move(field);
        damage.read = std::move(read);
        return damage;
    }
    // The shared reader's reason.
    static DecisionDamage told(QString reason) { return of(Kind::told, QString(), std::move(reason)); }

    bool operator==(const DecisionDamage&) const = default;

    Kind kind = Kind::told;
    // The journal's line it is on (from 1); 0 for a whole file.
    int line = 0;
    // Where in the document ("assets[3].rating"); empty for the whole.
    QString field;
    QString read;
};

// The kind, line, place and what was read, without words (for a log).
QString plainly(const DecisionDamage& damage);

// Why a hold or problem came about: the store's or the system's reason as it
// came (`error`), a step of the decisions that failed (`failed`) on `file`,
// for the system's reason `error`, or what is wrong with a file read
// (`damage`).
struct DecisionCause {
    enum class Failed {
        // No step of the decisions: `error` is the whole reason.
        nothing,
        // What holds the commits until the user has seen it could not be
        // noted, before a file was set aside.
        noteBeforeSettingAside,
        // This process's journal could not be made, locked or written.
        journalMade,
        journalLocked,
        journalWritten,
    };

    DecisionCause() = default;
    // A reason as it came.
    DecisionCause(QString reason) // NOLINT(google-explicit-constructor)
        : error(std::move(reason))
    {
    }
    // What is wrong with a file read.
    DecisionCause(DecisionDamage wrong) // NOLINT(google-explicit-constructor)
        : damage(std::move(wrong))
    {
    }
    static DecisionCause of(Failed failed, QString file, QString error)
    {
        DecisionCause cause(std::move(error));
        cause.failed = failed;
        cause.file = std::move(file);
        return cause;
    }

    bool isEmpty() const { return failed == Failed::nothing && error.isEmpty() && !damage; }
    bool operator==(const DecisionCause&) const = default;

    Failed failed = Failed::nothing;
    QString file;
    QString error;
    std::optional<DecisionDamage> damage;
};

// The step, the file and the reason, without words (for a log).
QString plainly(const DecisionCause& cause);

// A step of the decisions that failed, thrown where its cause must cross a
// layer that knows only exceptions. Its what() is in the words installed
// above the decisions (setWording(), which the session's texts install);
// without them it names the step, the file and the reason.
class DecisionFailure : public std::runtime_error {
public:
    using Wording = QString (*)(const DecisionCause& cause);

    explicit DecisionFailure(DecisionCause cause);

    // The words of every failure made from now on (any thread).
    static void setWording(Wording wording);

    const DecisionCause& cause() const { return m_cause; }

private:
    DecisionCause m_cause;
};

// The words installed above the decisions for `cause`; without them, plainly.
QString wordsOf(const DecisionCause& cause);

// The cause an error gives: a DecisionFailure's own or a DecisionDamageError's
// damage, else its words.
DecisionCause causeOf(const std::exception& error);

struct DecisionProblem {
    enum class Kind {
        // This machine's file is there but could not be read.
        unreadable,
        // The synced copy is there but could not be used.
        cloudUnusable,
        // The store could not be made: the decisions live in memory only.
        unopened,
        // This machine's file could not be used and is being moved aside.
        settingAside,
        // This machine's file was damaged; what it held whole was kept.
        damaged,
        // This machine's file is of another source or version, kept aside.
        setAside,
        // The synced copy was damaged; what it held whole was kept here.
        cloudDamaged,
        // The synced copy could not be used and was kept aside.
        cloudSetAside,
        // A journal of decisions made while another process held the store
        // was damaged; what it held whole was used.
        journalDamaged,
        // The note of what waits for the user could not be read.
        unreadableNote,
        // Noted by an earlier run (or another process) with its words.
        noted,
        // Told by the caller with its words (decisions left unmerged).
        told,
        // What waits for the user could not be noted.
        noteFailed,
        // The decisions could not be kept in a journal while another
        // process holds the store.
        journalFailed,
        // The last save of this machine's file failed.
        saveFailed,
        // The last save of the synced copy failed.
        cloudSaveFailed,
        // Quitting waits for another process (`cause`: which) to let the
        // store go, to save.
        exitWaits,
    };

    Kind kind = Kind::saveFailed;
    // The file the problem is known by: one problem of a kind per file. A
    // relative path lies below the synced folder, which is not known here
    // (no synced folder is there).
    QString file;
    // The file that was read, where it differs from `file`.
    QString source;
    // Where the file was kept aside; empty when it was not.
    QString aside;
    // Why: the store's or the system's reason, or the step that failed.
    DecisionCause cause;
    // What was kept of a damaged file.
    std::size_t keptAssets = 0;
    std::size_t keptStacks = 0;
    // The words of a noted or told problem, as they came.
    QString title;
    QString message;

    // A problem of `kind` about `file`, for `cause`.
    static DecisionProblem of(Kind kind, QString file, DecisionCause cause = {})
    {
        DecisionProblem problem;
        problem.kind = kind;
        problem.file = std::move(file);
        problem.cause = std::move(cause);
        return problem;
    }
    // Read from `read`, and kept aside as `asidePath` (when not empty).
    DecisionProblem& from(QString read, QString asidePath)
    {
        source = std::move(read);
        aside = std::move(asidePath);
        return *this;
    }
    DecisionProblem& keeping(std::size_t assets, std::size_t stacks)
    {
        keptAssets = assets;
        keptStacks = stacks;
        return *this;
    }
    DecisionProblem& saying(QString words, QString whole)
    {
        title = std::move(words);
        message = std::move(whole);
        return *this;
    }

    // The file read: `source`, else `file`.
    const QString& read() const { return source.isEmpty() ? file : source; }
    bool operator==(const DecisionProblem&) const = default;
};

// A problem in the user's words: a short title and the whole text (with
// files and reasons), and for the window's alert a summary without paths,
// the details behind it and the words of its button (each empty: none).
struct DecisionProblemWords {
    DecisionProblemWords() = default;
    DecisionProblemWords(QString title, QString message, QString summary = QString(), QString details = QString(),
                         QString acknowledgeLabel = QString())
        : title(std::move(title))
        , message(std::move(message))
        , summary(std::move(summary))
        , details(std::move(details))
        , acknowledgeLabel(std::move(acknowledgeLabel))
    {
    }

    QString title;
    QString message;
    QString summary;
    QString details;
    QString acknowledgeLabel;
};

class DecisionTexts {
public:
    virtual ~DecisionTexts() = default;
    // As it is told on the problem board.
    virtual DecisionProblemWords report(const DecisionProblem& problem) const = 0;
    // As the reason why nothing that depends on the decisions runs (title
    // and message only); the board's text for a problem the user has to see.
    virtual DecisionProblemWords hold(const DecisionProblem& problem) const = 0;
};

} // namespace pq::decisions
