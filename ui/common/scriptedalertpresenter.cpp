/*
 * Logs each alert in call order and completes without ever suspending.
 */
#include "ui/common/scriptedalertpresenter.h"

namespace pq::ui {

QCoro::Task<void> ScriptedAlertPresenter::present(QString title, QString message)
{
    m_alerts.append(Alert{title, message});
    co_return;
}

} // namespace pq::ui
