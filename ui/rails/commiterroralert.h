// The window's one alert for a failed commit: whenever the session sets its
// commitError, the alert presenter shows "Couldn’t commit photos" with the
// error as its message; dismissing it clears the error, so it does not come
// back. Every rails host shares the session's error, so the window makes
// one of these and no host shows the error itself.
//
// Threads: main thread only.
#pragma once

#include <memory>

#include <QObject>

namespace pq::session {
class PelloquintSession;
}

namespace pq::ui {
class AlertPresenter;
}

namespace pq::ui::rails {

class CommitErrorAlert : public QObject {
    Q_OBJECT

public:
    static constexpr const char* title = "Couldn\u2019t commit photos";

    // The presenter must outlive the object.
    CommitErrorAlert(std::shared_ptr<session::PelloquintSession> session, ui::AlertPresenter& presenter,
                     QObject* parent = nullptr);
    ~CommitErrorAlert() override;

    bool isShowing() const { return m_showing; }

private:
    void errorChanged();

    std::shared_ptr<session::PelloquintSession> m_session;
    ui::AlertPresenter& m_presenter;
    bool m_showing = false;
};

} // namespace pq::ui::rails
