/*
 * Answers what a row shows in the list beyond its own fields: texts, covers, badges, the trailing
 * control and the context menu. role() receives a role's name and passes the question to the
 * helpers, which combine the row with the level's library, decisions, activation and scan session.
 * No answer is stored here, so each one reflects the level at the moment of asking, and a change
 * in the level reaches the view only when it asks again. For stack rows many answers depend first
 * on whether shownStack() finds the plan's own stack; if not, the row's fields are used.
 */
#include "ui/list/browserrowview.h"

#include <QDateTime>
#include <QLocale>

#include "session/groupscansnapshot.h"
#include "session/pelloquintsession.h"
#include "decisions/reviewdecisionreader.h"
#include "ui/list/browserdecisionoverlay.h"
#include "ui/list/browserlevelactivation.h"
#include "ui/list/browserlevelmodel.h"
#include "ui/list/browserlevelsource.h"
#include "ui/list/browserlevelstructure.h"
#include "ui/list/browserrowcell.h"
#include "ui/list/stackrow.h"

namespace pq::ui::list::BrowserRowView {

namespace {

using kit::BrowserRow;

QString text(const std::string& value)
{
    return QString::fromStdString(value);
}

QStringList uris(const kit::AssetList& assets)
{
    QStringList list;
    for (const kit::AssetRef& asset : assets) {
        // Null entries are left out, so the result can be shorter than the list passed in.
        if (asset)
            list.push_back(text(asset->uri()));
    }
    return list;
}

bool treatsAsAnalyze(const BrowserLevelModel& level, const BrowserRow& row)
{
    return row.kind == BrowserRow::Kind::group && level.activation()->treatsGroupActivationAsAnalyze(text(row.id));
}

QString cellSubtitle(const BrowserLevelModel& level, const BrowserRow& row)
{
    // Only group rows can be waiting for analysis or have live progress; stacks and single photos
    // get their subtitle without either.
    if (row.kind == BrowserRow::Kind::group)
        return text(BrowserRowCell::subtitle(row, treatsAsAnalyze(level, row), liveScanDetail(level, row)));
    return text(BrowserRowCell::subtitle(row, false, std::nullopt));
}

QString dateText(const BrowserRow& row)
{
    // The row holds seconds since the epoch and Qt wants milliseconds, so 1.5 becomes 1500. The
    // day is taken after converting to local time: a photo from 23:30 UTC shows the next day's
    // date in a zone two hours ahead.
    const QDateTime date = QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(row.startDate.seconds * 1000.0), Qt::UTC);
    return QLocale().toString(date.toLocalTime().date(), QLocale::LongFormat);
}

// A single photo whose picture cannot be decoded.
bool isUnreadablePhoto(const BrowserLevelModel& level, const BrowserRow& row)
{
    if (row.kind != BrowserRow::Kind::singleton || row.memberAssetURIs.empty())
        return false;
    // A photo the library does not hold counts as readable, because nothing is known about its
    // picture.
    const sources::DedupAssetRef photo = level.library().assetForURI(row.memberAssetURIs.front());
    return photo && photo->isUnreadable();
}

kit::AssetRef firstCover(const BrowserLevelModel& level, const BrowserRow& row)
{
    const QStringList covers = coverPhotos(level, row);
    if (covers.isEmpty())
        return nullptr;
    return level.library().assetForURI(covers.front().toStdString());
}

} // namespace

QStringList coverPhotos(const BrowserLevelModel& level, const BrowserRow& row)
{
    // The level only answers whether a photo is known and whether it is ranked; the overlay makes
    // the choice. The covers therefore depend on decisions as well as on the row, and can change
    // while the row itself stays the same.
    const std::vector<std::string> chosen = BrowserDecisionOverlay::recentUndecidedURIs(
        row.memberAssetURIs, row.coverAssetURIs, 3,
        [&level](const std::string& uri) { return level.isKnownAsset(uri); },
        [&level](const std::string& uri) { return level.isAssetRanked(uri); });
    QStringList list;
    for (const sources::DedupAssetRef& photo : level.library().assetsForURIs(chosen))
        list.push_back(text(photo->uri()));
    return list;
}

bool isFullyRanked(const BrowserLevelModel& level, const BrowserRow& row)
{
    // Members the library does not hold are passed over: with four members, two loaded and both
    // ranked, the row is fully ranked. This flag keeps a row with no loaded member from counting
    // as ranked just because nothing spoke against it.
    bool anyLoaded = false;
    for (const std::string& uri : row.memberAssetURIs) {
        if (!level.library().assetForURI(uri))
            continue;
        if (!level.isAssetRanked(uri))
            return false;
        anyLoaded = true;
    }
    return anyLoaded;
}

bool analyzeNow(const BrowserRow& row)
{
    // Groups of fewer than two photos get the empty status in groupStatusesOf() and have nothing
    // to analyze, so they are excluded here too.
    return row.kind == BrowserRow::Kind::group && row.memberCount >= 2 && row.isPendingScan
        && !row.isActivelyAnalyzing;
}

std::optional<std::string> liveScanDetail(const BrowserLevelModel& level, const BrowserRow& row)
{
    if (row.kind != BrowserRow::Kind::group || !level.session())
        return std::nullopt;
    const std::optional<session::LeafScanProgress>& progress = level.session()->scan().leafScanProgress();
    if (!progress)
        return std::nullopt;
    const std::string groupID = progress->groupID.toStdString();
    const BrowserLevelStructure& structure = *level.structure();
    // The progress names one group. A row with that id matches directly; in a level that is a
    // single leaf group, a group row with another id matches as well if the level's leaf id is the
    // one being scanned. An empty leaf id is ruled out so that it cannot match an empty progress
    // id.
    const bool applies = groupID == row.id
        || (structure.isLeafPool() && !structure.leafGroupID().empty() && structure.leafGroupID() == groupID);
    if (!applies)
        return std::nullopt;
    return session::scanStatusLine(row.memberCount, progress->done, progress->total, progress->isFindingStacks)
        .toStdString();
}

bool isManual(const BrowserRow& row)
{
    // Either sign is enough. makeStackRow() sets the flag on isolated events, which have no
    // prefix, while the whole-group offer from stackRows() carries both.
    return row.offersManualReview || row.id.starts_with("manual:");
}

std::optional<kit::DuplicateStack> shownStack(const BrowserLevelModel& level, const BrowserRow& row)
{
    if (row.kind != BrowserRow::Kind::stack || isManual(row))
        return std::nullopt;
    std::optional<kit::DuplicateStack> stack =
        level.activation()->resolveStack({row.id, row.memberAssetURIs, false, std::nullopt});
    // Only the plan's own stack: a stack made up for the occasion has other
    // members or none of the plan's recommendation.
    if (!stack || stack->members().size() != row.memberAssetURIs.size())
        return std::nullopt;
    // Reached only when the resolved stack has as many members as the row has uris; a row of four
    // against a stack of three gives nothing, and callers fall back on the row's fields.
    return stack;
}

TrailingControl trailingControl(const BrowserLevelModel& level, const BrowserRow& row)
{
    // The order of the tests sets the priority: work in progress hides both buttons, and a pending
    // group offers analysis before the check for a rescan is reached.
    if (row.isActivelyAnalyzing || liveScanDetail(level, row))
        return TrailingControl::spinner;
    if (analyzeNow(row))
        return TrailingControl::analyze;
    if (level.activation()->groupID(row))
        return TrailingControl::rescan;
    return TrailingControl::none;
}

QString menuLabel(const BrowserLevelModel& level, const BrowserRow& row)
{
    // An empty label means no context menu, so a row offers none while it is being analyzed or
    // when no group belongs to it. The label and menuSymbol() both follow isPendingScan and must
    // be kept in step.
    if (row.isActivelyAnalyzing || !level.activation()->groupID(row))
        return {};
    return row.isPendingScan ? QStringLiteral("Analyze Now") : QStringLiteral("Rescan Stacks");
}

QString menuSymbol(const BrowserRow& row)
{
    return row.isPendingScan ? QStringLiteral("arrow.clockwise") : QStringLiteral("arrow.clockwise.circle");
}

QString help(const BrowserLevelModel& level, const BrowserRow& row)
{
    if (row.kind != BrowserRow::Kind::group)
        return {};
    // For a leaf pool, or a row that spans the whole pool, the help speaks of analysis rather than
    // of opening the group.
    const bool treatAsAnalyze = level.structure()->isLeafPool() || level.activation()->rowSpansWholePool(row);
    if (!treatAsAnalyze)
        return QStringLiteral("Open group");
    return analyzeNow(row) ? QStringLiteral("Analyze stacks for this group now")
                           : QStringLiteral("Stacks will appear when analysis finishes");
}

// Compares the name with each role in turn; one that matches none yields an invalid QVariant. The
// stack is resolved inside the branches that need it, so the other roles do not pay for the
// lookup.
QVariant role(const BrowserLevelModel& level, const BrowserRow& row, const QByteArray& name)
{
    const bool single = row.kind == BrowserRow::Kind::singleton;
    if (name == "coverPhotoUris") {
        if (const std::optional<kit::DuplicateStack> stack = shownStack(level, row)) {
            // A resolved stack shows one cover, worked out from the stack and the row's first
            // undecided photo, or an empty list when there is none. Other rows return the whole
            // list from coverPhotos().
            const kit::AssetRef cover = StackRow::cover(*stack, firstCover(level, row));
            return cover ? QStringList{text(cover->uri())} : QStringList();
        }
        return coverPhotos(level, row);
    }
    if (name == "fullyRanked")
        return isFullyRanked(level, row);
    if (name == "stackView")
        return shownStack(level, row).has_value();
    if (name == "cellTitle") {
        if (single)
            return QStringLiteral("Photo");
        if (const std::optional<kit::DuplicateStack> stack = shownStack(level, row))
            return text(StackRow::title(stack->kind()));
        return text(row.title);
    }
    if (name == "subtitle") {
        if (single && isUnreadablePhoto(level, row))
            return dateText(row) + QStringLiteral(" \u00b7 ") + text(BrowserRowCell::unreadablePhotoText);
        if (single)
            return dateText(row);
        if (const std::optional<kit::DuplicateStack> stack = shownStack(level, row))
            return text(StackRow::caption(std::int64_t(stack->members().size()),
                                          std::int64_t(stack->recommended().size())));
        return cellSubtitle(level, row);
    }
    if (name == "accessibilityLabel") {
        // Has to come before the plain single-photo case, which would otherwise answer for
        // unreadable photos too.
        if (single && isUnreadablePhoto(level, row))
            return QStringLiteral("Single photo, ") + text(BrowserRowCell::unreadablePhotoText)
                + QStringLiteral(": the file is damaged or incomplete");
        if (single)
            return QStringLiteral("Single photo");
        if (const std::optional<kit::DuplicateStack> stack = shownStack(level, row))
            return text(StackRow::title(stack->kind())) + QStringLiteral(", ")
                + text(StackRow::caption(std::int64_t(stack->members().size()),
                                         std::int64_t(stack->recommended().size())));
        return text(BrowserRowCell::accessibilityLabel(row, cellSubtitle(level, row).toStdString()));
    }
    if (name == "badgeCount") {
        if (const std::optional<kit::DuplicateStack> stack = shownStack(level, row))
            return int(stack->members().size());
        // Stack rows whose stack was not resolved, the manual offer among them, still show their
        // member count; for other kinds 0 means no badge.
        return row.kind == BrowserRow::Kind::stack ? int(row.memberCount) : 0;
    }
    if (name == "badgeMiniUris") {
        if (const std::optional<kit::DuplicateStack> stack = shownStack(level, row))
            return uris(StackRow::badgeMiniAssets(*stack, StackRow::cover(*stack, firstCover(level, row))));
        if (row.kind != BrowserRow::Kind::stack)
            return QStringList();
        // Skips the first photo, which is the row's main cover: a, b, c gives b, c. With one cover
        // or none, mid() returns an empty list.
        return coverPhotos(level, row).mid(1, 3);
    }
    if (name == "trailingBadge") {
        const bool ranked = isFullyRanked(level, row);
        if (single)
            return int(ranked ? Mark::ranked : Mark::none);
        if (const std::optional<kit::DuplicateStack> stack = shownStack(level, row)) {
            // A stack's check depends on the stored decision for its members as well as on whether
            // they are all ranked, so both are passed on.
            const decisions::StackDecision decision =
                level.decisions().decision(level.library().assetsForURIs(row.memberAssetURIs));
            return int(StackRow::showsCheck(decision, ranked) ? Mark::ranked : Mark::none);
        }
        // The cell's badge is translated value by value, not cast, so the two enums need not share
        // an order.
        switch (BrowserRowCell::trailingBadge(row, ranked)) {
        case BrowserRowCell::TrailingBadge::fullyRanked:
            return int(Mark::ranked);
        case BrowserRowCell::TrailingBadge::manualReview:
            return int(Mark::manualReview);
        case BrowserRowCell::TrailingBadge::none:
            break;
        }
        return int(Mark::none);
    }
    if (name == "trailingControl")
        return int(trailingControl(level, row));
    if (name == "rowHelp")
        return help(level, row);
    if (name == "menuLabel")
        return menuLabel(level, row);
    if (name == "menuSymbol")
        return menuSymbol(row);
    if (name == "liveScanDetail") {
        const std::optional<std::string> detail = liveScanDetail(level, row);
        // Without live progress the role is an empty string, so its type stays the same for the
        // view.
        return detail ? text(*detail) : QString();
    }
    return {};
}

} // namespace pq::ui::list::BrowserRowView
