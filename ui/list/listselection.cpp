/*
 * Keeps one selected row id in step with a model whose rows come, go and move. Model signals and a
 * new id role lead to rowsChanged, which drops an id that has lost its row and then runs restore.
 * That tries the row to restore and otherwise falls back on the first row. Positions are looked up
 * from the id when needed, and m_restored and m_firstRowByDefault decide what may still replace
 * the current choice.
 */
#include "ui/list/listselection.h"

#include <algorithm>

#include "ui/list/browserrowlistmodel.h"

namespace pq::ui::list {

ListSelection::ListSelection(QObject* parent)
    : QObject(parent)
{
}

void ListSelection::setModel(QAbstractItemModel* model)
{
    if (m_model == model)
        return;
    // The old connections go first, or changes in the former model would still trigger checks
    // against the new one.
    for (const QMetaObject::Connection& connection : std::as_const(m_connections))
        disconnect(connection);
    m_connections.clear();
    m_model = model;
    if (model) {
        const auto changed = [this] { rowsChanged(); };
        m_connections = {
            connect(model, &QAbstractItemModel::modelReset, this, changed),
            connect(model, &QAbstractItemModel::rowsInserted, this, changed),
            connect(model, &QAbstractItemModel::rowsRemoved, this, changed),
            connect(model, &QAbstractItemModel::rowsMoved, this, changed),
            connect(model, &QAbstractItemModel::layoutChanged, this, changed),
            connect(model, &QAbstractItemModel::dataChanged, this, changed),
        };
        // rowsChanged skips signals that arrive while such a model is in the middle of an update,
        // so it needs this further signal as well.
        if (auto* rows = qobject_cast<BrowserRowListModel*>(model))
            m_connections.append(connect(rows, &BrowserRowListModel::rowsUpdated, this, changed));
    }
    Q_EMIT modelChanged();
    rowsChanged();
}

void ListSelection::setIdRole(const QString& role)
{
    if (m_idRole == role)
        return;
    m_idRole = role;
    // idRole shares its notify signal with model, hence modelChanged for a new role.
    Q_EMIT modelChanged();
    rowsChanged();
}

void ListSelection::setRestoreId(const QString& id)
{
    if (m_restoreId == id)
        return;
    // Only stores the id: the restore is tried at the next change of the rows or call of restore.
    // A restore that has already succeeded is not made possible again.
    m_restoreId = id;
    Q_EMIT restoreIdChanged();
}

void ListSelection::setSelectsFirstRow(bool selects)
{
    if (m_selectsFirstRow == selects)
        return;
    m_selectsFirstRow = selects;
    Q_EMIT selectsFirstRowChanged();
    restore();
}

int ListSelection::roleNumber() const
{
    if (!m_model)
        return -1;
    const QByteArray name = m_idRole.toUtf8();
    const QHash<int, QByteArray> roles = m_model->roleNames();
    for (auto it = roles.cbegin(); it != roles.cend(); ++it) {
        if (it.value() == name)
            return it.key();
    }
    return -1;
}

int ListSelection::rowCount() const
{
    // An unknown role counts as no rows, so move and selectFirstRowIfNone stop before they reach
    // idAt.
    return m_model && roleNumber() >= 0 ? m_model->rowCount() : 0;
}

// Needs a model and a known role. Callers check that rowCount is above 0 first.
QString ListSelection::idAt(int row) const
{
    return m_model->data(m_model->index(row, 0), roleNumber()).toString();
}

int ListSelection::indexOf(const QString& id) const
{
    // Empty means nothing selected, so it must not match a row whose id text is empty.
    if (id.isEmpty())
        return -1;
    const int role = roleNumber();
    if (role < 0)
        return -1;
    // A level's rows know their places by id: no walk through thousands of
    // rows on every key and every change of a row.
    if (const auto* rows = qobject_cast<const BrowserRowListModel*>(m_model.data());
        rows && role == BrowserRowListModel::RowIdRole)
        return rows->indexOfID(id);
    const int count = m_model->rowCount();
    for (int row = 0; row < count; ++row) {
        if (m_model->data(m_model->index(row, 0), role).toString() == id)
            return row;
    }
    return -1;
}

int ListSelection::selectedIndex() const
{
    return indexOf(m_selectedId);
}

void ListSelection::select(const QString& id)
{
    if (m_selectedId == id)
        return;
    m_selectedId = id;
    Q_EMIT selectedIdChanged();
}

void ListSelection::move(int rows)
{
    const int count = rowCount();
    if (count == 0)
        return;
    const int found = selectedIndex();
    int target = 0;
    // With 10 rows, row 5 selected and a move of 12, clamping 17 gives row 9. With nothing
    // selected, a move of -1 also lands on row 9.
    if (found < 0)
        target = rows > 0 ? 0 : count - 1;
    else
        target = std::clamp(found + rows, 0, count - 1);
    // From here the choice is the user's: it no longer follows the first row, nor does the row to
    // restore replace it.
    m_firstRowByDefault = false;
    select(idAt(target));
    Q_EMIT revealRequested(target, false);
}

void ListSelection::restore()
{
    if (!m_restored && !m_restoreId.isEmpty() && (m_selectedId.isEmpty() || m_firstRowByDefault)) {
        if (const int found = indexOf(m_restoreId); found >= 0) {
            // Both flags are set before any signal goes out, so a slot that calls back in finds
            // the restore done and does not repeat it.
            m_restored = true;
            m_firstRowByDefault = false;
            select(m_restoreId);
            Q_EMIT restoredChanged();
            Q_EMIT revealRequested(found, true);
            return;
        }
    }
    selectFirstRowIfNone();
}

void ListSelection::selectFirstRowIfNone()
{
    // A first row chosen by default passes this test again, so when a new row is inserted above it
    // the selection moves up to that one.
    if (!m_selectsFirstRow || (!m_selectedId.isEmpty() && !m_firstRowByDefault) || rowCount() == 0)
        return;
    m_firstRowByDefault = true;
    select(idAt(0));
}

ListSelection::BackChoice ListSelection::backChoice(bool whatsThisActive, bool canGoBack)
{
    if (whatsThisActive)
        return DismissWhatsThis;
    return canGoBack ? Leave : Stay;
}

void ListSelection::rowsChanged()
{
    // A level's rows that move leave and come back within one update: the
    // selection is judged once the update is whole, or a row that moved
    // would lose it.
    if (const auto* rows = qobject_cast<const BrowserRowListModel*>(m_model.data()); rows && rows->isChangingRows())
        return;
    // Clearing comes before restore, so a selection whose row has gone counts as empty and leaves
    // room for the row to restore or the first row.
    if (!m_selectedId.isEmpty() && indexOf(m_selectedId) < 0)
        select(QString());
    restore();
}

} // namespace pq::ui::list
