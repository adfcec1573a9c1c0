// The persistent user-defaults backend: an INI file through QSettings. Keys
// are stored as given, at the top level (no groups). INI keeps no types, so
// values come back as text; DefaultsStore's typed readers convert.
#pragma once

#include <memory>

#include "platform/core/defaultsbackend.h"

class QSettings;

namespace pq::platform {

class SettingsDefaultsBackend final : public DefaultsBackend {
public:
    explicit SettingsDefaultsBackend(const QString& filePath);
    ~SettingsDefaultsBackend() override;

    QVariant value(const QString& key) const override;
    bool contains(const QString& key) const override;
    void setValue(const QString& key, const QVariant& value) override;
    void remove(const QString& key) override;
    QStringList keys() const override;
    void sync() override;

    QString filePath() const;

private:
    std::unique_ptr<QSettings> m_settings;
};

} // namespace pq::platform
