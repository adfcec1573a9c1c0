#include "platform/core/settingsdefaultsbackend.h"

#include <QSettings>

namespace pq::platform {

SettingsDefaultsBackend::SettingsDefaultsBackend(const QString& filePath)
    : m_settings(std::make_unique<QSettings>(filePath, QSettings::IniFormat))
{
}

SettingsDefaultsBackend::~SettingsDefaultsBackend()
{
    m_settings->sync();
}

QVariant SettingsDefaultsBackend::value(const QString& key) const
{
    return m_settings->value(key);
}

bool SettingsDefaultsBackend::contains(const QString& key) const
{
    return m_settings->contains(key);
}

// Written through at once: preferences are few and small, and a crash must
// not lose a choice the user made.
void SettingsDefaultsBackend::setValue(const QString& key, const QVariant& value)
{
    m_settings->setValue(key, value);
    m_settings->sync();
}

void SettingsDefaultsBackend::remove(const QString& key)
{
    m_settings->remove(key);
    m_settings->sync();
}

QStringList SettingsDefaultsBackend::keys() const
{
    return m_settings->allKeys();
}

void SettingsDefaultsBackend::sync()
{
    m_settings->sync();
}

QString SettingsDefaultsBackend::filePath() const
{
    return m_settings->fileName();
}

} // namespace pq::platform
