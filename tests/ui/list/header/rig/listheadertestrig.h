// The list's header and toolbar for the Quick Tests: the list options over
// the runner's in-memory defaults store, and scan header models shown in a
// chosen state without a session (their Stop and Continue only signal).
//
//     ListHeaderTestRig { id: rig }
//     ListToolbar { options: rig.options }
//     ScanStatusHeaderControl { model: rig.scanHeader("scanning") }
//
// Threads: main thread.
#pragma once

#include <QObject>
#include <QQmlParserStatus>
#include <QtQml/qqmlregistration.h>

#include "ui/list/levelrefresh.h"
#include "ui/list/listoptions.h"
#include "ui/list/scanheadermodel.h"

namespace pq::ui::list::testing {

class ListHeaderTestRig : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT

    Q_PROPERTY(pq::ui::list::ListOptions* options READ options NOTIFY optionsChanged FINAL)
    // Refresh actions that only count: the scope's photos and the library.
    Q_PROPERTY(pq::ui::list::LevelRefresh* refresh READ refresh CONSTANT FINAL)
    Q_PROPERTY(int photoLoads MEMBER m_photoLoads NOTIFY countsChanged FINAL)
    Q_PROPERTY(int libraryReloads MEMBER m_libraryReloads NOTIFY countsChanged FINAL)

public:
    explicit ListHeaderTestRig(QObject* parent = nullptr);

    ListOptions* options() const { return m_options; }
    LevelRefresh* refresh() const { return m_refresh; }

    // A new header model in the state: "idle", "scanning" (T 45, K 7, F 7,
    // S 2), "resumable" (paused after the newest 20 of 25), "paused" (T 12,
    // nothing resumable) or "intent" (30 of 120 photos of "Beach").
    Q_INVOKABLE pq::ui::list::ScanHeaderModel* scanHeader(const QString& state);
    // Puts a header made here into another state.
    Q_INVOKABLE void setState(pq::ui::list::ScanHeaderModel* model, const QString& state);

    void classBegin() override {}
    void componentComplete() override;

Q_SIGNALS:
    void optionsChanged();
    void countsChanged();

private:
    ListOptions* m_options = nullptr;
    LevelRefresh* m_refresh = nullptr;
    int m_photoLoads = 0;
    int m_libraryReloads = 0;
};

} // namespace pq::ui::list::testing
