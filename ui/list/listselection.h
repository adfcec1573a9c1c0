// The keyboard selection of one list of rows: which row is selected (by its
// id), moving it by a row or a page, the row Return opens, what Escape
// does, and the one-time selection of the row the level opened last.
//
// The rows are those of `model`, identified by the role named `idRole`.
// The selection survives model resets and a rebuilt list; it is cleared
// only when its row leaves the model. After every change of the rows the
// restore is tried again until it has once succeeded; it succeeds at most
// once in the life of the object. With `selectsFirstRow` a list with
// nothing selected selects its first row, so that Return opens it at once;
// that choice follows the first row until the user moves, and the row to
// restore still takes its place when it turns up.
//
// Threads: main thread only.
#pragma once

#include <QAbstractItemModel>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace pq::ui::list {

class ListSelection : public QObject {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(QAbstractItemModel* model READ model WRITE setModel NOTIFY modelChanged FINAL)
    Q_PROPERTY(QString idRole READ idRole WRITE setIdRole NOTIFY modelChanged FINAL)
    // Empty: nothing selected.
    Q_PROPERTY(QString selectedId READ selectedId NOTIFY selectedIdChanged FINAL)
    // The id to select once, as soon as a row has it (and nothing else is
    // selected by then).
    Q_PROPERTY(QString restoreId READ restoreId WRITE setRestoreId NOTIFY restoreIdChanged FINAL)
    Q_PROPERTY(bool restored READ restored NOTIFY restoredChanged FINAL)
    // Nothing selected, the first row is.
    Q_PROPERTY(bool selectsFirstRow READ selectsFirstRow WRITE setSelectsFirstRow NOTIFY selectsFirstRowChanged FINAL)
    // Rows a page key moves by.
    Q_PROPERTY(int pageRows READ pageRowCount CONSTANT FINAL)

public:
    enum BackChoice {
        // Nothing happens.
        Stay,
        // Turn the What's-This mode off; the level stays.
        DismissWhatsThis,
        // Leave the level.
        Leave,
    };
    Q_ENUM(BackChoice)

    // Rows a page key moves by.
    static constexpr int pageRows = 12;

    explicit ListSelection(QObject* parent = nullptr);

    QAbstractItemModel* model() const { return m_model; }
    void setModel(QAbstractItemModel* model);
    QString idRole() const { return m_idRole; }
    void setIdRole(const QString& role);
    QString selectedId() const { return m_selectedId; }
    QString restoreId() const { return m_restoreId; }
    void setRestoreId(const QString& id);
    bool restored() const { return m_restored; }
    bool selectsFirstRow() const { return m_selectsFirstRow; }
    void setSelectsFirstRow(bool selects);
    int pageRowCount() const { return pageRows; }

    // Moves the selection by `rows` (±1, ±pageRows): with nothing selected,
    // or a selected id no row has, to the first row when `rows` is positive
    // and to the last otherwise; else clamped to the first and last row.
    // Nothing without rows. Asks to reveal the row it lands on.
    Q_INVOKABLE void move(int rows);
    // The position of the selected row, -1 when nothing is selected or no
    // row has its id: the row Return opens.
    Q_INVOKABLE int selectedIndex() const;
    // Selects `restoreId` once if nothing (or only the first row for want
    // of it) is selected and a row has it, and asks to centre it; else,
    // with `selectsFirstRow`, selects the first row when nothing is
    // selected. Run when the list comes on screen; also run after every
    // change of the rows.
    Q_INVOKABLE void restore();
    // What Escape does: with What's-This on, only turns it off (also where
    // the level cannot be left).
    Q_INVOKABLE static pq::ui::list::ListSelection::BackChoice backChoice(bool whatsThisActive, bool canGoBack);

    // The position of the first row with the id, -1 when none.
    int indexOf(const QString& id) const;

Q_SIGNALS:
    void modelChanged();
    void selectedIdChanged();
    void restoreIdChanged();
    void restoredChanged();
    void selectsFirstRowChanged();
    // Scroll the row at `index` into view: centred after a restore, else
    // only as far as needed.
    void revealRequested(int index, bool centre);

private:
    void rowsChanged();
    void select(const QString& id);
    void selectFirstRowIfNone();
    int roleNumber() const;
    int rowCount() const;
    QString idAt(int row) const;

    QPointer<QAbstractItemModel> m_model;
    QString m_idRole = QStringLiteral("rowId");
    QString m_selectedId;
    QString m_restoreId;
    bool m_restored = false;
    bool m_selectsFirstRow = false;
    // The selection is the first row, chosen for want of another: it
    // follows the first row and gives way to the row to restore.
    bool m_firstRowByDefault = false;
    QList<QMetaObject::Connection> m_connections;
};

} // namespace pq::ui::list
