/*
 * Holds a flat list of shared rows for Qt views and brings it to new contents with row-level
 * announcements where it can, or a model reset where it cannot. setRows finds the differences
 * itself by row id, while applyChanges follows positions worked out by the caller; both finish
 * with the count and update signals. Lookups by id use an index made on demand, and scan the rows
 * instead while a change is under way. data answers plain fields from the row and passes the view
 * roles on together with the level.
 */
#include "ui/list/browserrowlistmodel.h"

#include <algorithm>
#include <functional>

#include <QDateTime>
#include <QScopedValueRollback>

#include "ui/list/browserlevelmodel.h"
#include "ui/list/browserrowview.h"

namespace pq::ui::list {

namespace {

using kit::BrowserRow;

QString text(std::string_view value)
{
    // The length is passed along because a string_view need not end in a null character.
    return QString::fromUtf8(value.data(), qsizetype(value.size()));
}

QStringList textList(const std::vector<std::string>& values)
{
    QStringList list;
    list.reserve(qsizetype(values.size()));
    for (const std::string& value : values)
        list.push_back(QString::fromStdString(value));
    return list;
}

QDateTime dateTime(kit::Date date)
{
    // Seconds become whole milliseconds, cut toward zero: 1.5 gives 1500. The result is in UTC, so
    // showing local time takes a conversion by the reader.
    return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(date.seconds * 1000.0), Qt::UTC);
}

// Past this many row moves a diff costs the view more than a reset.
constexpr std::size_t maxMoves = 256;

} // namespace

BrowserRowListModel::BrowserRowListModel(QObject* parent) : QAbstractListModel(parent) {}

BrowserRowListModel::~BrowserRowListModel() = default;

void BrowserRowListModel::setLevel(BrowserLevelModel* level)
{
    // Only stores the pointer and announces nothing. While it is null, the view roles in data
    // answer with an empty QVariant.
    m_level = level;
}

void BrowserRowListModel::setRows(std::vector<BrowserRow> rows, int epoch)
{
    setRows(shareRows(std::move(rows)), epoch);
}

void BrowserRowListModel::setRows(SharedRows rows, int epoch)
{
    const int oldCount = count();
    // The first call counts as a new epoch whatever its number, so it resets rather than diffs.
    const bool newEpoch = !m_hasRows || epoch != m_epoch;
    m_hasRows = true;
    // A new epoch skips the diff. A diff that gives up may leave m_rows half changed, but it only
    // reads the new rows, so they are still whole for the reset that replaces everything.
    if (newEpoch || !diff(rows)) {
        reset(std::move(rows));
        m_lastUpdate = Update::reset;
    } else {
        m_lastUpdate = Update::diff;
    }
    // These signals go out once the rows, the update kind and the epoch are in place, so a
    // listener reads the new state. rowsUpdated comes last, and also when nothing differed.
    if (epoch != m_epoch) {
        m_epoch = epoch;
        Q_EMIT epochChanged();
    }
    if (count() != oldCount)
        Q_EMIT countChanged();
    Q_EMIT rowsUpdated();
}

void BrowserRowListModel::reset(SharedRows rows)
{
    beginResetModel();
    m_rows = std::move(rows);
    // Before endResetModel, because listeners may look up ids as soon as the reset is announced,
    // and the old index describes rows that have just been replaced.
    rebuildIndex();
    endResetModel();
}

void BrowserRowListModel::rebuildIndex()
{
    // Only marks the index; the next lookup pays for making it, so several updates without a
    // lookup between them cost one rebuild at most.
    m_indexStale = true;
}

const std::unordered_map<std::string_view, int>& BrowserRowListModel::indexByID() const
{
    if (m_indexStale) {
        m_indexStale = false;
        m_indexByID.clear();
        m_indexByID.reserve(m_rows.size());
        // The keys are views into the ids of the rows themselves, so an entry is good only as long
        // as its row lives. emplace keeps the first of equal ids, which leaves the map smaller
        // than the list; diff uses that to notice duplicates.
        for (std::size_t i = 0; i < m_rows.size(); ++i)
            m_indexByID.emplace(m_rows[i]->id, static_cast<int>(i));
    }
    return m_indexByID;
}

namespace {

bool sameRow(const SharedRow& a, const SharedRow& b)
{
    return a == b || *a == *b;
}

} // namespace

bool BrowserRowListModel::diff(const SharedRows& rows)
{
    // Restored on each return path, including the early ones that give up.
    const QScopedValueRollback changing(m_changingRows, true);
    // Ids must name one row each, in both lists. The index reads the ids of
    // the rows shown now: those that leave are held until the diff ends.
    const auto& shown = indexByID();
    if (shown.size() != m_rows.size())
        return false;
    SharedRows left;
    std::unordered_map<std::string_view, std::size_t> newIndex;
    newIndex.reserve(rows.size());
    // A duplicate id in the new list ends the diff here, before a shown row has been touched.
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (!newIndex.emplace(rows[i]->id, i).second)
            return false;

    // Rows that left, from the back so positions before stay valid; one
    // announcement per run of neighbours.
    for (int end = count() - 1; end >= 0;) {
        if (newIndex.contains(m_rows[std::size_t(end)]->id)) {
            --end;
            continue;
        }
        int first = end;
        // Stretches the run toward the front. With A B C D shown and A D wanted, end stops at 2,
        // first drops to 1, and a single removal covers 1 to 2.
        while (first > 0 && !newIndex.contains(m_rows[std::size_t(first - 1)]->id))
            --first;
        beginRemoveRows({}, first, end);
        // Comes after beginRemoveRows, whose listeners may still read these rows: moving them out
        // leaves empty pointers in m_rows until the erase.
        left.insert(left.end(), std::make_move_iterator(m_rows.begin() + first),
                    std::make_move_iterator(m_rows.begin() + end + 1));
        m_rows.erase(m_rows.begin() + first, m_rows.begin() + end + 1);
        endRemoveRows();
        end = first - 1;
    }

    // Now every shown row is in the new list: walk the new order, moving
    // or inserting what is not in place and updating what changed.
    std::size_t moves = 0;
    // Places before i already match the new list. Each pass settles place i, or a whole run of
    // inserted rows, and leaves the places before it alone.
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const SharedRow& wanted = rows[i];
        if (i < m_rows.size() && m_rows[i]->id == wanted->id) {
            // Comparing pointers first spares the field comparison for a row both lists share. A
            // different object with equal fields is still taken over, but without a dataChanged.
            if (m_rows[i] != wanted) {
                const bool changed = !(*m_rows[i] == *wanted);
                // The replaced row goes to left rather than being dropped, as the keys of shown
                // may still point into its id.
                left.push_back(std::exchange(m_rows[i], wanted));
                if (changed) {
                    const QModelIndex at = index(int(i));
                    Q_EMIT dataChanged(at, at);
                }
            }
            continue;
        }
        if (!shown.contains(wanted->id)) {
            // New: insert it, with the new rows that follow it at once.
            std::size_t last = i;
            // With A D shown and A B C D wanted, last goes from 1 to 2 and one insertion covers
            // both new rows.
            while (last + 1 < rows.size() && !shown.contains(rows[last + 1]->id))
                ++last;
            beginInsertRows({}, int(i), int(last));
            m_rows.insert(m_rows.begin() + std::ptrdiff_t(i), rows.begin() + std::ptrdiff_t(i),
                          rows.begin() + std::ptrdiff_t(last) + 1);
            endInsertRows();
            // The loop's own increment then continues behind the run.
            i = last;
            continue;
        }
        // Shown further down: move it up here.
        std::size_t from = m_rows.size();
        // The search can start after i: earlier places are settled, and place i was just found to
        // hold another id.
        for (std::size_t j = i + 1; j < m_rows.size(); ++j) {
            if (m_rows[j]->id == wanted->id) {
                from = j;
                break;
            }
        }
        if (from < m_rows.size()) {
            // 256 moves go through; the 257th gives up.
            if (++moves > maxMoves) {
                // The caller resets to the new rows, which stay untouched.
                return false;
            }
            // Qt counts the target place as it was before the move. The row only travels up, so
            // that equals its final place i, and i is never from or from + 1, which Qt would
            // refuse. Turning A B C into C A B takes one move, from 2 to 0; A and B are then in
            // place.
            beginMoveRows({}, int(from), int(from), {}, int(i));
            SharedRow moved = std::move(m_rows[from]);
            m_rows.erase(m_rows.begin() + std::ptrdiff_t(from));
            m_rows.insert(m_rows.begin() + std::ptrdiff_t(i), std::move(moved));
            endMoveRows();
            if (m_rows[i] != wanted) {
                const bool changed = !sameRow(m_rows[i], wanted);
                left.push_back(std::exchange(m_rows[i], wanted));
                if (changed) {
                    const QModelIndex at = index(int(i));
                    Q_EMIT dataChanged(at, at);
                }
            }
            continue;
        }
        // The index named an id that is not among the rows, so the caller falls back to a reset.
        return false;
    }
    // Positions have shifted, and the keys may point into rows that left frees on return.
    rebuildIndex();
    return true;
}

// Positions in removed refer to the rows shown now, those in inserted and updated to the new list.
// The steps below therefore run in the order remove, insert, update. The epoch stays as it is.
void BrowserRowListModel::applyChanges(const SharedRows& rows, const Changes& changes)
{
    const int oldCount = count();
    const auto fits = [&] {
        // Comparing sizes first keeps the unsigned subtraction from wrapping. The totals must then
        // agree: 10 shown rows, 2 removed and 3 inserted require 11 new ones.
        if (!m_hasRows || m_rows.size() < changes.removed.size()
            || m_rows.size() - changes.removed.size() + changes.inserted.size() != rows.size())
            return false;
        const auto within = [](const std::vector<int>& at, std::size_t size) {
            return std::all_of(at.begin(), at.end(), [size](int i) { return i >= 0 && std::size_t(i) < size; });
        };
        const auto ascending = [](const std::vector<int>& at) {
            // greater_equal also rejects equal neighbours, so a position listed twice leads to a
            // reset. Finding the runs below depends on strictly rising positions.
            return std::adjacent_find(at.begin(), at.end(), std::greater_equal<>()) == at.end();
        };
        // updated needs no order, since each of its positions is handled alone.
        return within(changes.removed, m_rows.size()) && within(changes.inserted, rows.size())
            && within(changes.updated, rows.size()) && ascending(changes.removed) && ascending(changes.inserted);
    };
    if (!fits()) {
        reset(rows);
        m_lastUpdate = Update::reset;
    } else {
        const QScopedValueRollback changing(m_changingRows, true);
        // Removals from the back, one announcement per run of neighbours.
        const std::vector<int>& gone = changes.removed;
        // Working from the back keeps the smaller positions valid. For 2, 3, 7 it removes 7 first,
        // then 2 to 3 in one go.
        for (std::size_t i = gone.size(); i > 0;) {
            const int last = gone[--i];
            int first = last;
            while (i > 0 && gone[i - 1] == first - 1) {
                --first;
                --i;
            }
            beginRemoveRows({}, first, last);
            m_rows.erase(m_rows.begin() + first, m_rows.begin() + last + 1);
            endRemoveRows();
        }
        // Insertions at their final places, front first: what lies before
        // each is final by then.
        for (std::size_t i = 0; i < changes.inserted.size();) {
            const int first = changes.inserted[i];
            int last = first;
            // For 1, 2, 5 this makes two insertions, 1 to 2 and 5 to 5. The loop leaves i at the
            // start of the next run.
            while (++i < changes.inserted.size() && changes.inserted[i] == last + 1)
                ++last;
            beginInsertRows({}, first, last);
            m_rows.insert(m_rows.begin() + first, rows.begin() + first, rows.begin() + last + 1);
            endInsertRows();
        }
        // Also a row whose fields stayed: what the view roles read of the
        // level (the decisions on its photos) may not have.
        for (const int at : changes.updated) {
            // Positions of the new list fit m_rows only now that the removals and insertions are
            // done.
            m_rows[std::size_t(at)] = rows[std::size_t(at)];
            const QModelIndex changed = index(at);
            Q_EMIT dataChanged(changed, changed);
        }
        if (!gone.empty() || !changes.inserted.empty())
            rebuildIndex();
        m_lastUpdate = Update::changes;
    }
    if (count() != oldCount)
        Q_EMIT countChanged();
    Q_EMIT rowsUpdated();
}

const BrowserRow* BrowserRowListModel::rowAt(int index) const
{
    // Out of range gives null, so a caller can pass the -1 of a failed indexOfID. The pointer
    // returned does not keep the row alive; it should not be held across an update.
    if (index < 0 || index >= count())
        return nullptr;
    return m_rows[std::size_t(index)].get();
}

int BrowserRowListModel::indexOfID(const QString& id) const
{
    return indexOfID(id.toStdString());
}

int BrowserRowListModel::indexOfID(const std::string& id) const
{
    // A listener asks while the rows change (a selection restored on an
    // insertion): the index is not made for those rows yet.
    if (m_changingRows) {
        for (std::size_t i = 0; i < m_rows.size(); ++i)
            if (m_rows[i]->id == id)
                return int(i);
        return -1;
    }
    const auto& index = indexByID();
    const auto it = index.find(id);
    return it == index.end() ? -1 : it->second;
}

QString BrowserRowListModel::idAt(int index) const
{
    const BrowserRow* row = rowAt(index);
    return row ? QString::fromStdString(row->id) : QString();
}

void BrowserRowListModel::refreshRoles(const QList<int>& roles)
{
    // An empty list has no first or last index to span.
    if (m_rows.empty())
        return;
    // One announcement for the whole list. Qt reads an empty roles list as all roles.
    Q_EMIT dataChanged(index(0), index(count() - 1), roles);
}

int BrowserRowListModel::rowCount(const QModelIndex& parent) const
{
    // The list is flat: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : count();
}

QVariant BrowserRowListModel::data(const QModelIndex& index, int role) const
{
    // Turns away invalid indexes, those of another model and rows out of range, so the access
    // below stays within m_rows.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const BrowserRow& row = *m_rows[std::size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
    case TitleRole:
        return QString::fromStdString(row.title);
    case RowIdRole:
        return QString::fromStdString(row.id);
    case KindRole:
        return text(kit::rawValue(row.kind));
    case MemberCountRole:
        // std::int64_t is long on some platforms, for which QVariant has no constructor of its
        // own, hence the cast.
        return qint64(row.memberCount);
    case RecoverableCountRole:
        return qint64(row.recoverableCount);
    case IsDuplicateContentRole:
        return row.isDuplicateContent;
    case IsPendingScanRole:
        return row.isPendingScan;
    case IsActivelyAnalyzingRole:
        return row.isActivelyAnalyzing;
    case AnalyzingDoneRole:
        return qint64(row.analyzingDone);
    case AnalyzingTotalRole:
        return qint64(row.analyzingTotal);
    case OffersManualReviewRole:
        return row.offersManualReview;
    case StartDateRole:
        return dateTime(row.startDate);
    case EndDateRole:
        return dateTime(row.endDate);
    case CoverURIsRole:
        return textList(row.coverAssetURIs);
    case MemberURIsRole:
        return textList(row.memberAssetURIs);
    case StackKindRole:
        // Without a stack kind the role gives an empty string, not an invalid QVariant.
        return row.stackKind ? text(kit::rawValue(*row.stackKind)) : QString();
    // ---- View roles of the list pane (one block; add below).
    case CellTitleRole:
    case SubtitleRole:
    case AccessibilityLabelRole:
    case CoverPhotoURIsRole:
    case BadgeCountRole:
    case BadgeMiniURIsRole:
    case TrailingBadgeRole:
    case TrailingControlRole:
    case RowHelpRole:
    case MenuLabelRole:
    case MenuSymbolRole:
    case StackViewRole:
    case FullyRankedRole:
    case LiveScanDetailRole:
        if (!m_level)
            return {};
        // The role is passed by name, so the names in roleNameTable are also what
        // BrowserRowView::role receives. Renaming one there affects both the delegates and this
        // call.
        return BrowserRowView::role(*m_level, row, viewRoleName(role));
    // ---- End of the view roles.
    default:
        return {};
    }
}

QHash<int, QByteArray> BrowserRowListModel::roleNames() const
{
    return roleNameTable();
}

QByteArray BrowserRowListModel::viewRoleName(int role)
{
    // Made once: a delegate reads a dozen view roles whenever it appears.
    static const QHash<int, QByteArray> names = roleNameTable();
    // A role outside the table gives an empty name.
    return names.value(role);
}

QHash<int, QByteArray> BrowserRowListModel::roleNameTable()
{
    // The one source for roleNames and viewRoleName. A new role needs an entry here as well as a
    // case in data: without it, delegates cannot ask for it by name. This table replaces Qt's
    // default names, so the title is reached as "title" and not as "display".
    return {
        {RowIdRole, "rowId"},
        {KindRole, "kind"},
        {TitleRole, "title"},
        {MemberCountRole, "memberCount"},
        {RecoverableCountRole, "recoverableCount"},
        {IsDuplicateContentRole, "isDuplicateContent"},
        {IsPendingScanRole, "isPendingScan"},
        {IsActivelyAnalyzingRole, "isActivelyAnalyzing"},
        {AnalyzingDoneRole, "analyzingDone"},
        {AnalyzingTotalRole, "analyzingTotal"},
        {OffersManualReviewRole, "offersManualReview"},
        {StartDateRole, "startDate"},
        {EndDateRole, "endDate"},
        {CoverURIsRole, "coverURIs"},
        {MemberURIsRole, "memberURIs"},
        {StackKindRole, "stackKind"},
        // ---- View roles of the list pane (one block; add below).
        {CellTitleRole, "cellTitle"},
        {SubtitleRole, "subtitle"},
        {AccessibilityLabelRole, "accessibilityLabel"},
        {CoverPhotoURIsRole, "coverPhotoUris"},
        {BadgeCountRole, "badgeCount"},
        {BadgeMiniURIsRole, "badgeMiniUris"},
        {TrailingBadgeRole, "trailingBadge"},
        {TrailingControlRole, "trailingControl"},
        {RowHelpRole, "rowHelp"},
        {MenuLabelRole, "menuLabel"},
        {MenuSymbolRole, "menuSymbol"},
        {StackViewRole, "stackView"},
        {FullyRankedRole, "fullyRanked"},
        {LiveScanDetailRole, "liveScanDetail"},
        // ---- End of the view roles.
    };
}

} // namespace pq::ui::list
