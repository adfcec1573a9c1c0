// The rows a level of the group list shows, as a list model for the list
// pane. A new list is diffed against the shown one by row id: rows that
// left are removed, new ones inserted, rows that moved are moved and rows
// whose content changed announce dataChanged, so the view keeps the
// delegates (and their loaded covers) of every row that stays. A list with
// another epoch (a re-sort, a new axis) or with an id twice, in the old or
// the new list, replaces the whole list with a reset. A level that knows
// what it changed names those rows instead (applyChanges), and the rest of
// the list is not looked at. The rows are shared with the level's lists:
// the model holds pointers, not copies.
//
// Roles: the fields of a row (rowId, kind, title, counts, flags, dates,
// uris). The list pane's own roles go in the marked block of the role enum,
// roleNames() and data(); they may read the level through level().
//
// Threads: main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <QAbstractListModel>
#include <QPointer>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include "kit/browserrow.h"
#include "ui/list/sharedrows.h"

namespace pq::ui::list {

class BrowserLevelModel;

class BrowserRowListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The rows of a level are made by the level.")
    Q_PROPERTY(int count READ count NOTIFY countChanged FINAL)
    // The identity of the list: a new epoch starts a new list.
    Q_PROPERTY(int epoch READ epoch NOTIFY epochChanged FINAL)

public:
    enum Role {
        RowIdRole = Qt::UserRole + 1,
        KindRole,               // "group", "stack" or "singleton"
        TitleRole,
        MemberCountRole,
        RecoverableCountRole,
        IsDuplicateContentRole,
        IsPendingScanRole,
        IsActivelyAnalyzingRole,
        AnalyzingDoneRole,
        AnalyzingTotalRole,
        OffersManualReviewRole,
        StartDateRole,          // QDateTime, UTC
        EndDateRole,
        CoverURIsRole,          // QStringList
        MemberURIsRole,
        StackKindRole,          // the kind's raw value; empty without one
        // ---- View roles of the list pane (one block; add below).
        FirstViewRole = Qt::UserRole + 100,
        // Read through BrowserRowView (browserrowview.h), from the row and
        // the level; nothing without a level.
        CellTitleRole = FirstViewRole,
        SubtitleRole,
        AccessibilityLabelRole,
        CoverPhotoURIsRole,     // QStringList: the cover first
        BadgeCountRole,         // 0: no count badge
        BadgeMiniURIsRole,      // QStringList
        TrailingBadgeRole,      // BrowserRowView::Mark
        TrailingControlRole,    // BrowserRowView::TrailingControl
        RowHelpRole,
        MenuLabelRole,          // empty: no context menu
        MenuSymbolRole,
        StackViewRole,          // drawn from the stack itself
        FullyRankedRole,
        LiveScanDetailRole,
        LastViewRole = LiveScanDetailRole,
        // ---- End of the view roles.
    };
    Q_ENUM(Role)

    // How the last setRows() or applyChanges() reached the view.
    enum class Update { none, reset, diff, changes };

    // A change a level made to the list it shows, named by the rows it
    // touched; every other row stays as it is, in the same order.
    struct Changes {
        // Positions in the shown list of the rows that leave (or leave to
        // come back elsewhere: `inserted`), ascending.
        std::vector<int> removed;
        // Positions in the new list of the rows that come in, ascending.
        std::vector<int> inserted;
        // Positions in the new list of the rows that stay in place but may
        // have changed.
        std::vector<int> updated;
    };

    explicit BrowserRowListModel(QObject* parent = nullptr);
    ~BrowserRowListModel() override;

    // The level whose rows these are, for the view roles; may be null.
    BrowserLevelModel* level() const { return m_level; }
    void setLevel(BrowserLevelModel* level);

    // Shows `rows` as the list of `epoch`.
    void setRows(SharedRows rows, int epoch);
    void setRows(std::vector<kit::BrowserRow> rows, int epoch);
    // Shows `rows`, which are the rows shown with `changes` made, without
    // looking at the other rows. A change that does not fit (a position
    // outside the list, another count) resets to `rows`.
    void applyChanges(const SharedRows& rows, const Changes& changes);
    const SharedRows& rows() const { return m_rows; }
    int count() const { return static_cast<int>(m_rows.size()); }
    int epoch() const { return m_epoch; }
    Update lastUpdate() const { return m_lastUpdate; }

    // The row, or null outside the list.
    const kit::BrowserRow* rowAt(int index) const;
    // The position of the row with the id; -1 when none.
    Q_INVOKABLE int indexOfID(const QString& id) const;
    // Rows are being removed, inserted or moved by one update.
    bool isChangingRows() const { return m_changingRows; }
    int indexOfID(const std::string& id) const;
    Q_INVOKABLE QString idAt(int index) const;

    // Every row announces dataChanged for these roles (view roles that
    // read state outside the rows: live progress, decisions).
    void refreshRoles(const QList<int>& roles);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    void countChanged();
    void epochChanged();
    // After every setRows(), also one that changed nothing.
    void rowsUpdated();

private:
    void reset(SharedRows rows);
    // False when the lists cannot be diffed (repeated ids, too many moves);
    // the caller resets then.
    bool diff(const SharedRows& rows);
    void rebuildIndex();
    static QHash<int, QByteArray> roleNameTable();
    static QByteArray viewRoleName(int role);

    // Row id to position, made again on first use after rows came or went;
    // the ids are the shown rows' own.
    const std::unordered_map<std::string_view, int>& indexByID() const;

    SharedRows m_rows;
    mutable std::unordered_map<std::string_view, int> m_indexByID;
    mutable bool m_indexStale = false;
    // Rows are being removed, inserted or moved: the index by id is the
    // old rows' until the change ends, so lookups walk the rows.
    bool m_changingRows = false;
    int m_epoch = 0;
    bool m_hasRows = false;
    Update m_lastUpdate = Update::none;
    // The level owns this model, so it outlives it.
    BrowserLevelModel* m_level = nullptr;
};

} // namespace pq::ui::list
