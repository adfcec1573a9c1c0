// Tells the user in the window what went wrong with the application's
// stored files: each new problem on the stores' board (a file that could not
// be read, a damaged file moved aside with what was kept of it, a save that
// failed) becomes one alert through the window's alert presenter. Closing
// the alert tells the board it was seen, which is the go-ahead that
// decisions salvaged from a damaged file wait for.
//
// Made once the window (and its alert dialog) exists: problems reported
// earlier are shown then, in the order they came.
//
// Threads: main thread only.
#pragma once

#include <QObject>

namespace pq::storage {
class StoreProblems;
}

namespace pq::ui {
class AlertPresenter;
}

namespace pq::app {

class StoreProblemAlert : public QObject {
    Q_OBJECT

public:
    // Both must outlive the object.
    StoreProblemAlert(storage::StoreProblems& problems, ui::AlertPresenter& presenter, QObject* parent = nullptr);
    ~StoreProblemAlert() override;

    // Alerts shown and not yet closed.
    int showing() const { return m_showing; }

private:
    void present(int index);

    storage::StoreProblems& m_problems;
    ui::AlertPresenter& m_presenter;
    int m_showing = 0;
};

} // namespace pq::app
