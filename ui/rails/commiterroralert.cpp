/*
 * Shows the session's commit error through the presenter, one alert at a time, and clears the
 * error once the alert has ended. The coroutine started by errorChanged() holds its own session
 * reference and watches this object through a QPointer, so it can finish after the object is gone.
 */
#include "ui/rails/commiterroralert.h"

#include <QPointer>

#include "platform/core/mainthread.h"
#include "session/pelloquintsession.h"
#include "ui/common/alertpresenter.h"

namespace pq::ui::rails {

CommitErrorAlert::CommitErrorAlert(std::shared_ptr<session::PelloquintSession> session, ui::AlertPresenter& presenter,
                                   QObject* parent)
    : QObject(parent)
    , m_session(std::move(session))
    , m_presenter(presenter)
{
    if (!m_session)
        return;
    connect(&m_session->commits(), &session::CommitCoordinator::commitErrorChanged, this, &CommitErrorAlert::errorChanged);
    // Picks up an error that was set before the connection.
    errorChanged();
}

CommitErrorAlert::~CommitErrorAlert() = default;

void CommitErrorAlert::errorChanged()
{
    if (m_showing || !m_session->commits().commitError())
        return;
    m_showing = true;
    // State goes in as parameters, which live in the coroutine frame; captures would be lost with
    // the temporary lambda while the coroutine is suspended.
    platform::spawn([](QPointer<CommitErrorAlert> self, std::shared_ptr<session::PelloquintSession> session,
                       ui::AlertPresenter* presenter, QString message) -> QCoro::Task<> {
        co_await presenter->present(QString::fromUtf8(title), message);
        // However the alert went away, the error goes with it.
        session->commits().clearCommitError();
        if (self)
            self->m_showing = false;
    }(this, m_session, &m_presenter, *m_session->commits().commitError()), "commit error alert");
}

} // namespace pq::ui::rails
