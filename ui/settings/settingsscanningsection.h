// The Scanning section of the settings screen: the session's analysis power
// preference, shown and chosen; the session announces its changes.
//
// Threads: main thread only.
#pragma once

#include <memory>

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace pq::session {
class PelloquintSession;
}

namespace pq::ui::settings {

class SettingsScanningSection : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The settings screen's controller makes it.")

    // The options as maps of raw and title.
    Q_PROPERTY(QVariantList powerOptions READ powerOptions CONSTANT FINAL)
    Q_PROPERTY(QString powerMode READ powerMode WRITE setPowerMode NOTIFY powerModeChanged FINAL)
    Q_PROPERTY(int powerModeIndex READ powerModeIndex NOTIFY powerModeChanged FINAL)
    Q_PROPERTY(QString powerTitle READ powerTitle NOTIFY powerModeChanged FINAL)
    Q_PROPERTY(QString powerSymbol READ powerSymbol NOTIFY powerModeChanged FINAL)
    Q_PROPERTY(QString powerDetail READ powerDetail NOTIFY powerModeChanged FINAL)

public:
    // The session is the controller's, read at each call.
    explicit SettingsScanningSection(const std::weak_ptr<session::PelloquintSession>& session, QObject* parent = nullptr);
    ~SettingsScanningSection() override;

    QVariantList powerOptions() const;
    QString powerMode() const;
    void setPowerMode(const QString& raw);
    int powerModeIndex() const;
    QString powerTitle() const;
    QString powerSymbol() const;
    QString powerDetail() const;

    Q_INVOKABLE void choosePowerModeIndex(int index);

    // The screen opens: the row redraws.
    void refresh() { Q_EMIT powerModeChanged(); }

Q_SIGNALS:
    void powerModeChanged();

private:
    const std::weak_ptr<session::PelloquintSession>& m_session;
};

} // namespace pq::ui::settings
