/*
 * Hands the reset of the first-run help to the shared helper, together with the store and the
 * notification centre taken by reference at construction; the section keeps no state of its own.
 */
#include "ui/settings/settingshelpsection.h"

#include "platform/core/defaultsstore.h"
#include "platform/core/notificationcenter.h"
#include "ui/common/firstrunhelp.h"

namespace pq::ui::settings {

SettingsHelpSection::SettingsHelpSection(platform::DefaultsStore& defaults, platform::NotificationCenter& centre,
                                         QObject* parent)
    : QObject(parent)
    , m_defaults(defaults)
    , m_centre(centre)
{
}

SettingsHelpSection::~SettingsHelpSection() = default;

void SettingsHelpSection::resetHelpTips()
{
    ui::resetFirstRunHelp(m_defaults, m_centre);
}

} // namespace pq::ui::settings
