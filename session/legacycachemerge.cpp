/*
 * Folds one cache folder's review decisions, dedup cache and catalog into the folder of the
 * session's source id, then renames the old folder out of the way. The order matters: decisions go
 * first, and their result alone decides whether the cache, the catalog and the rename follow.
 * Failures in the two later steps are logged and passed over. Helpers report through
 * DecisionsMerge or by throwing; the entry function turns both into the outcome that the session
 * holds decisions on. Everything past the folder checks runs under the store lock, held until the
 * function returns.
 */
#include "session/legacycachemerge.h"

#include <chrono>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "decisions/filereviewdecisionsstore.h"
#include "decisions/reviewdecisionscodec.h"
#include "decisions/reviewdecisionsenvelope.h"
#include "decisions/reviewdecisionssalvage.h"
#include "decisions/unseendecisionholds.h"
#include "kit/imageinfo.h"
#include "platform/core/atomicfile.h"
#include "storage/catalogdatabase.h"
#include "storage/cloud/storagelog.h"
#include "storage/dedupstore/dedupcachecodec.h"
#include "storage/dedupstore/filededupresultstore.h"
#include "storage/librarysqlitestore.h"
#include "storage/sqlitetransaction.h"
#include "storage/stores/storefolderlock.h"

namespace pq::session {

namespace {

// Turns a decoding exception into an empty result, for callers that treat undecodable bytes like
// an unusable file. The error text is lost here, so mergeDecisions decodes the old file itself
// where it has to tell the user why.
template <class Codec>
std::optional<typename Codec::Envelope> decoded(const QByteArray& bytes)
{
    try {
        return Codec::decode(bytes);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// How the write to the shared decisions file ended. Both failures leave that file untouched and
// the old folder in place; they differ only in the reason the user reads.
enum class SharedWrite { written, unreadable, unusable };

// Merges the old decisions into the shared file. Nothing is written over a
// shared file that cannot be read or used.
SharedWrite mergeIntoShared(decisions::ReviewDecisionsEnvelope legacy, const QString& target, const QString& targetId,
                            const platform::Clock& clock)
{
    using Codec = decisions::ReviewDecisionsCodec;
    // Exceptions from reading, encoding or writing are not caught here: they pass through
    // mergeDecisions to mergeLegacyFolderCache, which turns them into a hold and keeps the old
    // folder.
    const platform::FileReadResult current = platform::readFile(target);
    if (current.isUnreadable() || current.isDamaged())
        return SharedWrite::unreadable;
    decisions::ReviewDecisionsEnvelope merged;
    if (current.isOk()) {
        const auto shared = decoded<Codec>(current.data);
        // A file that decodes can still fail validation against targetId. Merging into it anyway
        // would overwrite content that was not accepted, so both cases stop before the write.
        if (!shared || !Codec::isValid(*shared, targetId))
            return SharedWrite::unusable;
        merged = decisions::mergeReviewDecisionEnvelopes(*shared, legacy);
    } else {
        // With no shared file to pair with, the old decisions become the whole shared file. They
        // still go through prepareForSave with the target's id before they are written.
        merged = std::move(legacy);
    }
    Codec::prepareForSave(merged, targetId, clock.wallNow());
    platform::writeFileAtomically(target, Codec::encode(merged));
    return SharedWrite::written;
}

// Adds a plain "s" unless n is exactly 1: 1 gives "1 photo decision", while 0 and 3 give "0 photo
// decisions" and "3 photo decisions".
QString counted(std::size_t n, const char* noun)
{
    return QStringLiteral("%1 %2%3").arg(n).arg(QLatin1String(noun)).arg(n == 1 ? QString() : QStringLiteral("s"));
}

// The two main fields are independent. proceed with a message means that waiting would gain
// nothing: the folder moves on, but the user must be told what was lost. No proceed means that the
// old file stays for another try at the next start.
struct DecisionsMerge {
    // The old folder may be folded in and set aside.
    bool proceed = true;
    // What the user must know; "{file}" stands for the old file's path.
    std::optional<QString> unmerged;
    bool lasting = false;
};

// Tries the old file in falling order of quality: a full decode, then a salvage of what is still
// whole, then only a message. An unreadable old file, or a shared file that cannot take the merge,
// stops everything, because a later start may succeed.
DecisionsMerge mergeDecisions(const QString& from, const QString& to, const QString& targetId,
                              const platform::Clock& clock)
{
    using Codec = decisions::ReviewDecisionsCodec;
    const QString name = decisions::FileReviewDecisionsStore::fileName;
    const QString source = from + u'/' + name;
    const platform::FileReadResult old = platform::readFile(source);
    // No old decisions is an ordinary case: the default result proceeds without a message, so the
    // cache and catalog are still folded in.
    if (old.isMissing())
        return {};
    const QString target = to + u'/' + name;
    const QString check = QStringLiteral(" Check your decisions before you commit photos.");
    // The text keeps its "{file}" mark, since only the caller knows where the old file finally
    // lies.
    auto leftWhereItIs = [&](const QString& why) {
        storage::logStorageWarning("Left the command line's review decisions unmerged", qPrintable(source));
        return DecisionsMerge{false,
                              QStringLiteral("The command line's review decisions in {file} were not merged (%1). No "
                                             "photos are committed until they are.")
                                  .arg(why),
                              true};
    };
    // Maps the shared write to a result. The message passed in is used only when the write
    // succeeded; on a failure the hold's own text replaces it, as nothing was merged at all.
    auto written = [&](SharedWrite result, std::optional<QString> unmerged) {
        switch (result) {
        case SharedWrite::written: return DecisionsMerge{true, std::move(unmerged), false};
        case SharedWrite::unreadable:
            return leftWhereItIs(QStringLiteral("the shared file %1 could not be read").arg(target));
        case SharedWrite::unusable:
            return leftWhereItIs(QStringLiteral("the shared file %1 is being set aside; the next start merges them")
                                     .arg(target));
        }
        return DecisionsMerge{};
    };

    if (old.isUnreadable())
        return leftWhereItIs(old.error);
    std::optional<decisions::ReviewDecisionsEnvelope> legacy;
    QString why;
    try {
        legacy = Codec::decode(old.data);
    } catch (const std::exception& error) {
        why = QString::fromLocal8Bit(error.what());
    }
    // Only a decode that threw comes here, with its error text in why. An old file that decodes
    // but has another format version is not salvaged; it is handled further down.
    if (!legacy) {
        // Whatever source the old file names: it is the command line's.
        auto salvaged = decisions::salvageReviewDecisions(
            std::string_view(old.data.constData(), static_cast<std::size_t>(old.data.size())), targetId.toStdString(),
            true);
        // Nothing could be recovered, and another start would read the same bytes, so the merge
        // proceeds and the file is set aside with a message instead of holding for good.
        if (!salvaged)
            return {true,
                    QStringLiteral("The command line's review decisions in {file} were damaged (%1) and none of "
                                   "them could be read.")
                            .arg(why)
                        + check,
                    false};
        // Counted before the envelope is moved into mergeIntoShared below; afterwards its lists
        // could no longer be relied on.
        const QString kept = counted(salvaged->assets.size(), "photo decision") + QStringLiteral(" and ")
                             + counted(salvaged->stacks.size(), "stack decision");
        // Both values go into one arg call, which fills the marks in a single pass. With chained
        // calls, an error text that itself contained "%2" would have the counts put into it.
        const QString message = QStringLiteral("The command line's review decisions in {file} were damaged (%1). The "
                                               "%2 that could be read were merged.")
                                    .arg(why, kept)
                                + check;
        return written(mergeIntoShared(std::move(*salvaged), target, targetId, clock), message);
    }
    // Any difference counts, older or newer. The decoded content is not used then, and since this
    // version would fail the same way at each start, the folder is still set aside.
    if (legacy->schemaVersion != decisions::ReviewDecisionsEnvelope::currentSchemaVersion)
        return {true,
                QStringLiteral("The command line's review decisions in {file} are of format version %1, which "
                               "this version cannot read: they were not merged.")
                        .arg(legacy->schemaVersion)
                    + check,
                false};
    return written(mergeIntoShared(std::move(*legacy), target, targetId, clock), std::nullopt);
}

// The cache can always be analysed again: a shared file that cannot be
// used is left as it is, and the old groups go.
void mergeCache(const QString& from, const QString& to, const QString& targetId, const platform::Clock& clock)
{
    using Codec = storage::DedupCacheCodec;
    const QString name = storage::FileDedupResultStore::fileName;
    const platform::FileReadResult old = platform::readFile(from + u'/' + name);
    auto legacy = old.isOk() ? decoded<Codec>(old.data) : std::nullopt;
    // Returning early from here does not keep the old folder in place: mergeLegacyFolderCache goes
    // on to the catalog and the rename, and the old groups go with it.
    if (!legacy || !legacy->isCurrent())
        return;
    // The old envelope takes the target's id before the merge, so that it counts as the same
    // source as the shared one, or can stand alone when there is no shared file.
    legacy->sourceId = targetId.toStdString();
    const QString target = to + u'/' + name;
    const platform::FileReadResult current = platform::readFile(target);
    storage::DedupCacheEnvelope merged;
    if (current.isOk()) {
        const auto shared = decoded<Codec>(current.data);
        if (!shared || !shared->isUsable(targetId.toStdString()))
            return;
        merged = storage::DedupCacheEnvelope::merged(*shared, *legacy);
    } else if (current.isMissing()) {
        merged = std::move(*legacy);
    } else {
        // The shared file exists but could not be read: writing the old groups now would replace
        // content nobody has seen.
        return;
    }
    Codec::prepareForSave(merged, targetId, clock.wallNow());
    platform::writeFileAtomically(target, Codec::encode(merged));
}

// Records of the current analysis and asset rows where the shared catalog
// has none as new; grouping indexes and stacks the shared catalog has
// nothing of (a stack only when none of its photos is in a shared stack).
std::string catalogMergeScript()
{
    // An image record is copied only if it has the current analysis version and the shared catalog
    // has no current record at least as new. With the old record stamped 50, a shared current one
    // stamped 40 is replaced and one stamped 50 stays; a shared record of another version is
    // replaced whatever its stamp. Asset rows follow the same time rule without the version.
    const std::string version = std::to_string(kit::ImageInfo::currentAnalysisVersion);
    // The temporary tables fix the choice of axes and stacks before anything is inserted. Asked
    // again after the groups or stacks went in, the NOT EXISTS tests would find those new rows and
    // leave out their members. An axis is taken whole or not at all for its parent key, and a
    // stack that shares even one photo with a shared stack is skipped, so the merge puts no photo
    // into a second stack.
    return "INSERT OR REPLACE INTO main.image_info (uri, analysis_version, json, updated_at)\n"
           "  SELECT o.uri, o.analysis_version, o.json, o.updated_at FROM legacy.image_info AS o\n"
           "  WHERE o.analysis_version = " + version + " AND NOT EXISTS (SELECT 1 FROM main.image_info AS m\n"
           "    WHERE m.uri = o.uri AND m.analysis_version = " + version + " AND m.updated_at >= o.updated_at);\n"
           "INSERT OR REPLACE INTO main.assets (uri, source_id, created_at, lat, lon, pixel_w, pixel_h, camera,\n"
           "    filename, city, country, updated_at)\n"
           "  SELECT o.uri, o.source_id, o.created_at, o.lat, o.lon, o.pixel_w, o.pixel_h, o.camera, o.filename,\n"
           "    o.city, o.country, o.updated_at FROM legacy.assets AS o\n"
           "  WHERE NOT EXISTS (SELECT 1 FROM main.assets AS m WHERE m.uri = o.uri AND m.updated_at >= o.updated_at);\n"
           "CREATE TEMP TABLE merged_axes AS SELECT DISTINCT o.parent_key, o.axis FROM legacy.axis_groups AS o\n"
           "  WHERE NOT EXISTS (SELECT 1 FROM main.axis_groups AS m WHERE m.parent_key = o.parent_key AND m.axis = o.axis);\n"
           "INSERT OR IGNORE INTO main.axis_groups (parent_key, axis, group_id, title, start, \"end\", updated_at)\n"
           "  SELECT o.parent_key, o.axis, o.group_id, o.title, o.start, o.\"end\", o.updated_at\n"
           "  FROM legacy.axis_groups AS o JOIN temp.merged_axes AS t ON t.parent_key = o.parent_key AND t.axis = o.axis;\n"
           "INSERT OR IGNORE INTO main.axis_members (parent_key, axis, group_id, uri)\n"
           "  SELECT o.parent_key, o.axis, o.group_id, o.uri\n"
           "  FROM legacy.axis_members AS o JOIN temp.merged_axes AS t ON t.parent_key = o.parent_key AND t.axis = o.axis;\n"
           "DROP TABLE temp.merged_axes;\n"
           "CREATE TEMP TABLE merged_stacks AS SELECT o.stack_id FROM legacy.stacks AS o\n"
           "  WHERE NOT EXISTS (SELECT 1 FROM main.stacks AS m WHERE m.stack_id = o.stack_id)\n"
           "  AND NOT EXISTS (SELECT 1 FROM legacy.stack_members AS lm JOIN main.stack_members AS mm ON mm.uri = lm.uri\n"
           "    WHERE lm.stack_id = o.stack_id);\n"
           "INSERT INTO main.stacks (stack_id, kind, recoverable, recommended_json, updated_at)\n"
           "  SELECT o.stack_id, o.kind, o.recoverable, o.recommended_json, o.updated_at FROM legacy.stacks AS o\n"
           "  WHERE o.stack_id IN (SELECT stack_id FROM temp.merged_stacks);\n"
           "INSERT OR IGNORE INTO main.stack_members (stack_id, uri)\n"
           "  SELECT o.stack_id, o.uri FROM legacy.stack_members AS o\n"
           "  WHERE o.stack_id IN (SELECT stack_id FROM temp.merged_stacks);\n"
           "DROP TABLE temp.merged_stacks;";
}

// Copies inside SQLite by attaching the old catalog to the shared connection. If either database
// opens read-only the merge is skipped without an error, and the old folder is still set aside.
void mergeCatalog(const QString& from, const QString& to, const QString& targetId)
{
    const QString legacyPath = from + u'/' + QString::fromLatin1(storage::LibrarySQLiteStore::fileName);
    if (!QFileInfo::exists(legacyPath))
        return;
    const std::filesystem::path legacyFile(QFile::encodeName(legacyPath).toStdString());
    {
        // Opened once on its own: an older layout is brought up to date.
        const storage::CatalogDatabase legacy(legacyFolderCacheName, legacyFile);
        // The inner block closes this connection before the file is attached below. Without write
        // access the layout could not be brought up to date, and the script names columns that an
        // older layout may lack.
        if (legacy.isReadOnly())
            return;
    }
    const std::filesystem::path sharedFile(
        QFile::encodeName(to + u'/' + QString::fromLatin1(storage::LibrarySQLiteStore::fileName)).toStdString());
    storage::CatalogDatabase shared(targetId.toStdString(), sharedFile);
    if (shared.isReadOnly())
        return;
    // Attached before the transaction begins. The path is bound as a parameter, so quotes in it
    // need no escaping.
    shared.run("ATTACH DATABASE ?1 AS legacy;", {legacyFile.string()});
    try {
        // Immediate mode takes the write lock at the start, so no other writer can change the
        // shared rows between the script's tests and its inserts. The object lives inside the try
        // block and is gone before either DETACH, which SQLite refuses while a transaction still
        // uses the database.
        storage::SqliteTransaction transaction(shared.connection(), storage::SqliteTransaction::Mode::immediate);
        shared.exec(catalogMergeScript());
        transaction.commit();
    } catch (...) {
        shared.exec("DETACH DATABASE legacy;");
        throw;
    }
    shared.exec("DETACH DATABASE legacy;");
}

// "local.folders.merged", or the first free "local.folders.merged <n>".
QString asideName(const QDir& cache)
{
    // If "local.folders.merged" and "local.folders.merged 2" both exist, the loop tries 2, then 3,
    // and returns "local.folders.merged 3". Earlier folders set aside are never reused or
    // overwritten.
    const QString base = QString::fromLatin1(legacyFolderCacheName) + QStringLiteral(".merged");
    QString name = base;
    for (int n = 2; cache.exists(name); ++n)
        name = base + u' ' + QString::number(n);
    return name;
}

} // namespace

// Returns an untouched outcome when there is nothing to merge. Otherwise merged tells whether the
// stores were folded in, and unmerged, set independently, names decisions to hold on; both can be
// set at once.
LegacyMergeOutcome mergeLegacyFolderCache(const QString& root, const QString& targetSourceId,
                                          const platform::Clock& clock)
{
    LegacyMergeOutcome outcome;
    const QString legacyName = QString::fromLatin1(legacyFolderCacheName);
    // With the old name as target, source and destination would be the same folder, which would be
    // merged into itself and then renamed away.
    if (root.isEmpty() || targetSourceId == legacyName)
        return outcome;
    const QDir cache(root + QStringLiteral("/Cache"));
    const QString from = cache.filePath(legacyName);
    if (!QFileInfo(from).isDir())
        return outcome;
    // One process at a time: a commit of another reads and writes the shared
    // files meanwhile, and two starts would both merge. The window's first
    // screen never waits for another process: while one holds the store,
    // the merge waits for the next start, and decisions are held until then.
    const storage::StoreFolderLock::Holder lock =
        storage::StoreFolderLock::acquire(root, {}, {std::chrono::milliseconds(0), nullptr});
    const QString decisionsFile = from + u'/' + decisions::FileReviewDecisionsStore::fileName;
    // Replaces the mark in a copy, because QString::replace changes the string in place and the
    // same message may be needed again with another path.
    auto unmerged = [&](const QString& file, const QString& message, bool lasting) {
        outcome.unmerged = LegacyMergeOutcome::Unmerged{file, QString(message).replace(QStringLiteral("{file}"), file),
                                                        lasting};
    };
    if (!lock.isHeld()) {
        storage::logStorageInfo(qPrintable(QStringLiteral("The command line's stores are merged at the next start: "
                                                          "%1 holds the store")
                                               .arg(storage::StoreFolderLock::holderText(root))));
        // Without a decisions file only caches are waiting, and these need no hold and no word to
        // the user.
        if (!QFileInfo::exists(decisionsFile))
            return outcome;
        unmerged(decisionsFile,
                 QStringLiteral("The command line's review decisions in {file} are merged at the next start: %1 was "
                                "using your review decisions. No photos are committed until they are.")
                     .arg(storage::StoreFolderLock::holderText(root)),
                 true);
        return outcome;
    }
    // Checked again under the lock: another process may have merged and renamed the folder between
    // the first check and this point.
    if (!QFileInfo(from).isDir())
        return outcome;
    const QString to = cache.filePath(targetSourceId);
    // mkpath also succeeds when the folder is already there, so only a real failure ends the
    // merge, before any store is touched.
    if (!QDir().mkpath(to)) {
        if (QFileInfo::exists(decisionsFile))
            unmerged(decisionsFile,
                     QStringLiteral("The command line's review decisions in {file} were not merged (%1 could not "
                                    "be made). No photos are committed until they are.")
                         .arg(to),
                     true);
        return outcome;
    }
    DecisionsMerge decisions;
    try {
        decisions = mergeDecisions(from, to, targetSourceId, clock);
    } catch (const std::exception& e) {
        storage::logStorageWarning("Merging the command line's review decisions failed", e.what());
        // An exception tells nothing about how far the merge came, so it counts as not merged: the
        // folder stays and the next start tries again.
        decisions = {false,
                     QStringLiteral("The command line's review decisions in {file} were not merged (%1). No photos "
                                    "are committed until they are.")
                         .arg(QString::fromLocal8Bit(e.what())),
                     true};
    }
    if (!decisions.proceed) {
        if (decisions.unmerged)
            unmerged(decisionsFile, *decisions.unmerged, true);
        return outcome;
    }
    // Caches and records can be made again: a failure here only costs
    // analysis time.
    try {
        mergeCache(from, to, targetSourceId, clock);
    } catch (const std::exception& e) {
        storage::logStorageWarning("Merging the command line's dedup cache failed", e.what());
    }
    try {
        mergeCatalog(from, to, targetSourceId);
    } catch (const std::exception& e) {
        storage::logStorageWarning("Merging the command line's catalog failed", e.what());
    }
    // The name is chosen before the rename because the note below must already carry the path the
    // file will have afterwards.
    const QString aside = asideName(cache);
    const QString asideFile = cache.filePath(aside) + u'/' + decisions::FileReviewDecisionsStore::fileName;
    decisions::UnseenDecisionHolds notes(to, root);
    if (decisions.unmerged) {
        // Noted before the old file moves: a later run holds until the user
        // has seen it, even when this one ends before it could tell. The
        // file set aside is what an acknowledgement counts the decisions
        // not used from.
        const QString& file = asideFile;
        try {
            notes
                .put({file, QString::fromLatin1(unmergedTitle),
                      QString(*decisions.unmerged).replace(QStringLiteral("{file}"), file), file});
        } catch (const std::exception& e) {
            storage::logStorageWarning("Noting the command line's unmerged review decisions failed", e.what());
            // Left where the next start finds it, and holding until then.
            unmerged(decisionsFile, *decisions.unmerged, true);
            // Leaves before the rename with merged still false, although the stores were already
            // written. The next start repeats the whole merge; image records copied this time then
            // have equal stamps in the shared catalog and are not copied again.
            return outcome;
        }
    }
    // Set before the rename, since it reports the folding in and not the move: a failed rename
    // still returns merged as true.
    outcome.merged = true;
    if (!QDir(cache).rename(legacyName, aside)) {
        storage::logStorageWarning("Setting the command line's stores aside failed", QFile::encodeName(from).constData());
        // The next start finds the file again and tells again.
        if (decisions.unmerged) {
            try {
                // The note names a path that never came to be, so it is taken back. If that fails,
                // the hold set below is still reported.
                notes.remove(asideFile);
            } catch (const std::exception&) {
            }
            unmerged(decisionsFile, *decisions.unmerged, true);
        }
        return outcome;
    }
    // Not lasting: the file now lies under the name set aside, where the next start does not look.
    // From here on the stored note carries the hold to later runs.
    if (decisions.unmerged)
        unmerged(asideFile, *decisions.unmerged, false);
    const std::string line = "Merged the command line's stores from Cache/" + legacyName.toStdString() + " into Cache/"
                             + targetSourceId.toStdString() + "; the old files are in Cache/" + aside.toStdString();
    storage::logStorageInfo(line.c_str());
    return outcome;
}

} // namespace pq::session
