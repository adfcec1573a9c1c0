// The alert presenter of tests and in-memory worlds: it records the alerts
// instead of showing them.
//
// Threads: main thread only.
#pragma once

#include <QList>
#include <QString>

#include "ui/common/alertpresenter.h"

namespace pq::ui {

// Records the alerts instead of showing them; each is dismissed at once.
class ScriptedAlertPresenter final : public AlertPresenter {
    Q_OBJECT
    QML_ANONYMOUS

public:
    using AlertPresenter::AlertPresenter;

    struct Alert {
        QString title;
        QString message;
    };
    const QList<Alert>& alerts() const { return m_alerts; }

    QCoro::Task<void> present(QString title, QString message) override;

private:
    QList<Alert> m_alerts;
};

} // namespace pq::ui
