/*
 * Ties one support object to each QML engine and lets QML change the services behind it.
 * setUpEngine makes the object a direct child of the engine, and the singleton callback finds it
 * there when QML first asks for PqTest. Setters write straight into the in-memory services, while
 * posted notifications flow back into a list the test can read.
 */
#include "quicktestsupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QQmlEngine>

#include "platform/core/clock.h"
#include "platform/core/defaultsstore.h"
#include "sources/thumbnails/photothumbnailloader.h"
#include "ui/common/defaults.h"
#include "ui/common/notifications.h"
#include "ui/common/theme.h"

namespace pq::test {

QuickTestSupport::QuickTestSupport(std::unique_ptr<ui::CommonServices> services, QObject* parent)
    : QObject(parent)
    , m_services(std::move(services))
{
    m_services->setThumbnailSource(m_photos.loader(), m_photos.resolver());
    connect(&m_services->notifications(), &ui::Notifications::posted, this,
            [this](const QString& name, const QVariantMap&) { m_posted.append(name); });
}

QuickTestSupport::~QuickTestSupport()
{
    // Pictures still loading refer to the photos' loader.
    QDeadlineTimer deadline(10000);
    // Loads finish through the event loop, so it has to turn here; a stuck load ends the wait
    // after ten seconds. The photos are declared before the services and so are destroyed after
    // them.
    while (m_photos.loader().loadsInFlight() > 0 && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

void QuickTestSupport::setDark(bool dark)
{
    m_services->theme().setDark(dark);
}

void QuickTestSupport::setReduceMotion(bool reduce)
{
    m_services->theme().setReduceMotion(reduce);
}

void QuickTestSupport::setDefault(const QString& key, const QVariant& value)
{
    m_services->defaults().setValue(key, value);
}

QString QuickTestSupport::photo(int number)
{
    return m_photos.add(number);
}

void QuickTestSupport::setUpEngine(QQmlEngine& engine)
{
    // Registered once per process, though this runs for each new engine; the callback therefore
    // captures nothing and looks the object up in the engine it is given.
    static const int type = qmlRegisterSingletonType<QuickTestSupport>(
        "Pelloquintar.Test", 1, 0, "PqTest", [](QQmlEngine* qmlEngine, QJSEngine*) -> QObject* {
            auto* support = qmlEngine->findChild<QuickTestSupport*>(QString(), Qt::FindDirectChildrenOnly);
            // The engine would otherwise take ownership of what the callback returns, but this
            // object already belongs to its parent.
            QQmlEngine::setObjectOwnership(support, QQmlEngine::CppOwnership);
            return support;
        });
    Q_UNUSED(type);
    auto* support = new QuickTestSupport(ui::CommonServices::inMemory(platform::Clock::system()), &engine);
    support->services().install(engine);
}

} // namespace pq::test
