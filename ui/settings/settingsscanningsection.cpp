/*
 * Translates between the session's scan power preference and the forms the screen needs: a raw
 * string, an index, a title, a symbol and a detail text. The preference lives in the session
 * alone, so each getter reads it anew, and both ways of choosing end in setPowerMode(). The index
 * is a position in session::allScanPowerPreferences, the same order in which powerOptions() lists
 * its rows, so the two must keep using that list.
 */
#include "ui/settings/settingsscanningsection.h"

#include "session/pelloquintsession.h"
#include "ui/settings/settingstexts.h"

namespace pq::ui::settings {

using session::ScanPowerPreference;

namespace {

// With the session gone, the screen shows battery conservation rather than failing; this is only a
// value to display and is not stored anywhere.
ScanPowerPreference currentPreference(const std::weak_ptr<session::PelloquintSession>& weak)
{
    const auto session = weak.lock();
    return session ? session->scan().scanPowerPreference() : ScanPowerPreference::conserveBattery;
}

} // namespace

SettingsScanningSection::SettingsScanningSection(const std::weak_ptr<session::PelloquintSession>& session, QObject* parent)
    : QObject(parent)
    , m_session(session)
{
}

SettingsScanningSection::~SettingsScanningSection() = default;

QVariantList SettingsScanningSection::powerOptions() const
{
    QVariantList options;
    for (ScanPowerPreference preference : session::allScanPowerPreferences) {
        options.append(QVariantMap{{QStringLiteral("raw"), session::rawValue(preference)},
                                   {QStringLiteral("title"), settings::powerTitle(preference)}});
    }
    return options;
}

QString SettingsScanningSection::powerMode() const
{
    return session::rawValue(currentPreference(m_session));
}

void SettingsScanningSection::setPowerMode(const QString& raw)
{
    // A string that matches no preference falls out of the loop and changes nothing. A match
    // without a session is dropped as well.
    for (ScanPowerPreference preference : session::allScanPowerPreferences) {
        if (session::rawValue(preference) != raw)
            continue;
        // The session ignores its present value and announces a change.
        if (const auto session = m_session.lock())
            session->scan().setScanPowerPreference(preference);
        return;
    }
}

int SettingsScanningSection::powerModeIndex() const
{
    const ScanPowerPreference current = currentPreference(m_session);
    const auto& all = session::allScanPowerPreferences;
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (all[i] == current)
            return int(i);
    }
    // Reached only if the current preference is missing from the list; the first option then
    // stands in.
    return 0;
}

void SettingsScanningSection::choosePowerModeIndex(int index)
{
    const auto& all = session::allScanPowerPreferences;
    // A picker may report -1 when nothing is selected. The sign is tested before the cast, as -1
    // turned into std::size_t would become a huge number.
    if (index < 0 || std::size_t(index) >= all.size())
        return;
    setPowerMode(session::rawValue(all[std::size_t(index)]));
}

QString SettingsScanningSection::powerTitle() const
{
    return settings::powerTitle(currentPreference(m_session));
}

QString SettingsScanningSection::powerSymbol() const
{
    return settings::powerSymbol(currentPreference(m_session));
}

QString SettingsScanningSection::powerDetail() const
{
    return session::settingsDetail(currentPreference(m_session));
}

} // namespace pq::ui::settings
