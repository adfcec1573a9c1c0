#include "ui/settings/settingsstoragesection.h"

#include <exception>

#include <qcoro/qcorofuture.h>

#include "session/catalogfront.h"
#include "session/pelloquintsession.h"
#include "storage/librarysqlitestore.h"

namespace pq::ui::settings {

SettingsStorageSection::SettingsStorageSection(const std::weak_ptr<session::PelloquintSession>& session, QObject* parent)
    : QObject(parent)
    , m_session(session)
{
}

SettingsStorageSection::~SettingsStorageSection() = default;

QCoro::Task<> SettingsStorageSection::clearAnalysisCacheTask()
{
    // Held until the statement ends, so that its store stays.
    const std::shared_ptr<session::PelloquintSession> session = m_session.lock();
    storage::LibrarySQLiteStore* store = session ? session->catalog().store() : nullptr;
    if (!store)
        co_return;
    QFuture<void> done = store->exec("DELETE FROM image_info;");
    try {
        co_await done;
        done.waitForFinished();
    } catch (const std::exception&) {
        // Nothing to tell: the records simply stay.
    }
}

} // namespace pq::ui::settings
