/*
 * Runs the clearing of the catalog's image info as a coroutine. The session is locked when a clear
 * starts, so a replaced session is picked up, and with none the task finishes without doing
 * anything.
 */
#include "ui/settings/settingsstoragesection.h"

#include "session/catalogfront.h"
#include "session/pelloquintsession.h"

namespace pq::ui::settings {

SettingsStorageSection::SettingsStorageSection(const std::weak_ptr<session::PelloquintSession>& session, QObject* parent)
    : QObject(parent)
    , m_session(session)
{
}

SettingsStorageSection::~SettingsStorageSection() = default;

QCoro::Task<> SettingsStorageSection::clearAnalysisCacheTask()
{
    // Held until the statement ends, so that its catalog stays.
    const std::shared_ptr<session::PelloquintSession> session = m_session.lock();
    if (session)
        co_await session->catalog().clearImageInfo();
}

} // namespace pq::ui::settings
