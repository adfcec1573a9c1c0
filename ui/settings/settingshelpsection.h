// The Help section of the settings screen: "Reset Help Tips", after which
// the intro and the coach cards show again.
//
// Threads: main thread only.
#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace pq::platform {
class DefaultsStore;
class NotificationCenter;
} // namespace pq::platform

namespace pq::ui::settings {

class SettingsHelpSection : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The settings screen's controller makes it.")

public:
    // The store and the centre, where the reset announces itself, must
    // outlive the section.
    SettingsHelpSection(platform::DefaultsStore& defaults, platform::NotificationCenter& centre, QObject* parent = nullptr);
    ~SettingsHelpSection() override;

    // "Reset Help Tips": the intro and the coach cards show again.
    Q_INVOKABLE void resetHelpTips();

private:
    platform::DefaultsStore& m_defaults;
    platform::NotificationCenter& m_centre;
};

} // namespace pq::ui::settings
