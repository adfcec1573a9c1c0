// The Storage section of the settings screen: "Clear Analysis Cache", which
// empties the stored analysis signals of the session's catalog.
//
// Threads: main thread only. The cache is cleared on the catalog's own
// executor, which answers on the main thread.
#pragma once

#include <memory>

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

namespace pq::session {
class PelloquintSession;
}

namespace pq::ui::settings {

class SettingsStorageSection : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The settings screen's controller makes it.")

public:
    // The session is the controller's, read at each call.
    explicit SettingsStorageSection(const std::weak_ptr<session::PelloquintSession>& session, QObject* parent = nullptr);
    ~SettingsStorageSection() override;

    // "Clear Analysis Cache": nothing without a catalog, and a failure is
    // dropped.
    Q_INVOKABLE void clearAnalysisCache() { clearAnalysisCacheTask(); }
    QCoro::Task<> clearAnalysisCacheTask();

private:
    const std::weak_ptr<session::PelloquintSession>& m_session;
};

} // namespace pq::ui::settings
