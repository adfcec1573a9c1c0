/*
 * Keeps decisions in append-only text files and takes over those of processes that have ended.
 * append() makes and locks the file on its first call and writes each entry as line() forms it;
 * takeUpEnded() reads the other files whose lock it can get, splits them with parse() and merges
 * the entries of its source. The caller has to save what was merged before it passes Taken.files
 * to remove(), and its own entries before clearOwn(), since both delete.
 */
#include "decisions/reviewdecisionsjournal.h"

#include <cerrno>
#include <cstring>
#include <exception>
#include <string_view>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QRandomGenerator>

#include "decisions/decisiondamageerror.h"
#include "decisions/decisionproblem.h"
#include "platform/core/atomicfile.h"

namespace pq::decisions {

const QString ReviewDecisionsJournal::filePrefix = QStringLiteral("review-decisions.journal-");

namespace {

std::uint64_t checksum(std::string_view bytes)
{
    std::uint64_t hash = 14695981039346656037ull;
    for (const char c : bytes) {
        // The cast keeps a byte above 127 from being sign-extended where char is signed, which
        // would change the upper bits of the hash. The multiplication wraps modulo 2^64, as the
        // algorithm expects.
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ull;
    }
    return hash;
}

QByteArray hex(std::uint64_t value)
{
    // Padded to 16 digits: 0xab becomes fourteen zeros and "ab". entryOf() compares the sums as
    // text, so an unpadded or upper-case one would not match.
    return QByteArray::number(qulonglong(value), 16).rightJustified(16, '0');
}

QString errorText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

[[noreturn]] void failLine(DecisionDamage::Kind kind)
{
    throw DecisionDamageError(DecisionDamage::of(kind));
}

// What one line holds, or why it does not check.
ReviewDecisionsEnvelope entryOf(QByteArrayView line)
{
    const qsizetype first = line.indexOf(' ');
    // Counted from the character after the first space, so it is also the checksum's length. For
    // the length "12", first is 2, second is 16 and the JSON starts at 2 + 1 + 16 + 1 = 20. An
    // empty length or checksum is refused like a missing space.
    const qsizetype second = first < 0 ? -1 : line.sliced(first + 1).indexOf(' ');
    if (first <= 0 || second <= 0)
        failLine(DecisionDamage::Kind::noLengthAndChecksum);
    bool ok = false;
    const qlonglong length = line.first(first).toLongLong(&ok);
    const QByteArrayView sum = line.sliced(first + 1, second);
    const QByteArrayView json = line.sliced(first + 1 + second + 1);
    if (!ok || length != json.size())
        failLine(DecisionDamage::Kind::lengthMismatch);
    const std::string_view text(json.data(), std::size_t(json.size()));
    if (sum != QByteArrayView(hex(checksum(text))))
        failLine(DecisionDamage::Kind::checksumMismatch);
    ReviewDecisionsEnvelope entry = ReviewDecisionsEnvelope::decoded(text);
    entry.dropUnsoundEntries();
    return entry;
}

} // namespace

ReviewDecisionsJournal::ReviewDecisionsJournal(QString folder, std::string sourceId)
    : m_folder(std::move(folder))
    , m_sourceId(std::move(sourceId))
{
}

ReviewDecisionsJournal::~ReviewDecisionsJournal()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

QByteArray ReviewDecisionsJournal::line(const ReviewDecisionsEnvelope& entry)
{
    const QByteArray json = entry.encodedBytes();
    const std::string_view text(json.constData(), std::size_t(json.size()));
    return QByteArray::number(json.size()) + ' ' + hex(checksum(text)) + ' ' + json + '\n';
}

ReviewDecisionsJournal::Parsed ReviewDecisionsJournal::parse(const QByteArray& bytes)
{
    Parsed parsed;
    qsizetype at = 0;
    int number = 0;
    for (;;) {
        const qsizetype end = bytes.indexOf('\n', at);
        // No newline: the last line was cut short as it was written.
        if (end < 0)
            break;
        ++number;
        std::optional<DecisionDamage> damage;
        try {
            parsed.entries.push_back(entryOf(QByteArrayView(bytes).sliced(at, end - at)));
        } catch (const DecisionDamageError& error) {
            damage = error.damage();
        } catch (const std::exception& error) {
            damage = DecisionDamage::told(QString::fromLocal8Bit(error.what()));
        }
        if (damage && !parsed.damage) {
            damage->line = number;
            parsed.damage = std::move(damage);
        }
        at = end + 1;
    }
    return parsed;
}

void ReviewDecisionsJournal::append(const ReviewDecisionsEnvelope& entry)
{
    if (m_fd < 0) {
        const QString name = filePrefix + QString::number(qint64(::getpid())) + u'-'
                           + QString::number(QRandomGenerator::global()->generate(), 16);
        const QString path = QDir(m_folder).filePath(name);
        const QByteArray encoded = QFile::encodeName(path);
        // O_EXCL refuses a name that is already there. O_CLOEXEC keeps a program started from this
        // process from inheriting the descriptor, which would hold the lock after this process has
        // ended.
        const int fd = ::open(encoded.constData(), O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC, 0644);
        if (fd < 0) {
            const int error = errno;
            throw DecisionFailure(DecisionCause::of(DecisionCause::Failed::journalMade, path, errorText(error)));
        }
        // Held while this process lives: a load elsewhere leaves it alone.
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int error = errno;
            ::close(fd);
            ::unlink(encoded.constData());
            throw DecisionFailure(DecisionCause::of(DecisionCause::Failed::journalLocked, path, errorText(error)));
        }
        // Set only once the lock is held, so a failed attempt leaves m_fd at -1 and the next
        // append() starts over with a new name.
        m_fd = fd;
        m_path = path;
    }
    const QByteArray bytes = line(entry);
    // The size before this entry, to cut back to when a write fails partway. write() may also take
    // fewer bytes than asked, hence the loop.
    const off_t before = ::lseek(m_fd, 0, SEEK_END);
    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(m_fd, bytes.constData() + written, std::size_t(bytes.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            const int error = n < 0 ? errno : ENOSPC;
            // A line cut short would spoil the lines after it.
            if (before >= 0)
                (void)::ftruncate(m_fd, before);
            throw DecisionFailure(DecisionCause::of(DecisionCause::Failed::journalWritten, m_path, errorText(error)));
        }
        written += n;
    }
    ++m_appends;
}

void ReviewDecisionsJournal::clearOwn()
{
    // The file is unlinked while its lock is still held, so a load cannot find it by name with the
    // lock free. The next append() makes a new journal.
    if (m_fd < 0)
        return;
    ::unlink(QFile::encodeName(m_path).constData());
    ::close(m_fd);
    m_fd = -1;
    m_path.clear();
    m_appends = 0;
}

ReviewDecisionsJournal::Taken ReviewDecisionsJournal::takeUpEnded(const QString& asideStamp)
{
    Taken taken;
    const QDir folder(m_folder);
    // Sorted by name, so the order of merging is fixed, and with it the side that wins a full tie.
    const QStringList names = folder.entryList({filePrefix + u'*'}, QDir::Files | QDir::Hidden, QDir::Name);
    for (const QString& name : names) {
        if (name.contains(QLatin1String(".corrupt-")))
            continue;
        const QString path = folder.filePath(name);
        if (path == m_path)
            continue;
        const QByteArray encoded = QFile::encodeName(path);
        const int fd = ::open(encoded.constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            continue;
        // Locked: its process still runs, and saves it itself.
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd);
            continue;
        }
        QByteArray bytes;
        char buffer[65536];
        bool readWhole = true;
        for (;;) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                readWhole = false;
            if (n <= 0)
                break;
            bytes.append(buffer, n);
        }
        ::close(fd);
        // Left for a later load: what it holds is not known yet.
        if (!readWhole)
            continue;
        Parsed parsed = parse(bytes);
        Damaged damaged;
        for (ReviewDecisionsEnvelope& entry : parsed.entries) {
            // Another source's entries are not this store's.
            if (entry.sourceId != m_sourceId)
                continue;
            // Counted before the entry is merged or moved from, as a move may leave its lists
            // empty.
            damaged.keptAssets += entry.assets.size();
            damaged.keptStacks += entry.stacks.size();
            taken.entries = taken.entries ? mergeReviewDecisionEnvelopes(*taken.entries, entry) : std::move(entry);
        }
        if (!parsed.damage) {
            taken.files << path;
            continue;
        }
        // Kept as it is for whoever looks into it; never removed.
        damaged.file = path;
        damaged.reason = *parsed.damage;
        damaged.asidePath = platform::moveAsideUnique(path, path + QStringLiteral(".corrupt-") + asideStamp);
        // Without a new name the journal stays where it is, so the report points there and a later
        // load meets it again.
        if (damaged.asidePath.isEmpty())
            damaged.asidePath = path;
        taken.damaged.push_back(std::move(damaged));
    }
    return taken;
}

void ReviewDecisionsJournal::remove(const QStringList& files)
{
    for (const QString& file : files)
        ::unlink(QFile::encodeName(file).constData());
}

} // namespace pq::decisions
