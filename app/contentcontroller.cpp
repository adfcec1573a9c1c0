/*
 * Makes the window's model on the first read of one of the three QML getters and keeps the result,
 * an empty one included, so the factory runs at most once. The lifecycle calls ask hasModel()
 * first, so they never cause the model to be made.
 */
#include "app/contentcontroller.h"

#include <QQmlEngine>

#include "session/pelloquintsession.h"

namespace pq::app {

ContentController::ContentController(ModelFactory factory, QObject* parent)
    : QObject(parent)
    , m_factory(std::move(factory))
{
}

ContentController::~ContentController()
{
    if (m_model.teardown)
        m_model.teardown();
    m_model.commitErrors.reset();
    m_model.rootList.reset();
    // The window's controller holds the model and answers through it.
    m_model.window.reset();
}

QObject* ContentController::model()
{
    if (!m_made) {
        // Set before the factory runs, so a read from inside it gets null instead of running it a
        // second time.
        m_made = true;
        if (m_factory)
            m_model = m_factory();
        // The shared pointers own these objects; C++ ownership keeps QML's garbage collector from
        // deleting them too.
        if (m_model.object)
            QQmlEngine::setObjectOwnership(m_model.object.get(), QQmlEngine::CppOwnership);
        if (m_model.window)
            QQmlEngine::setObjectOwnership(m_model.window.get(), QQmlEngine::CppOwnership);
        if (m_model.rootList)
            QQmlEngine::setObjectOwnership(m_model.rootList.get(), QQmlEngine::CppOwnership);
        if (m_model.session)
            m_lifecycle.watchPower(m_model.session->scan().powerMonitor());
    }
    return m_model.object.get();
}

ui::browser::BrowserWindowController* ContentController::browserWindow()
{
    model();
    return m_model.window.get();
}

RootList* ContentController::rootList()
{
    model();
    return m_model.rootList.get();
}

void ContentController::handleAppBecameActive()
{
    if (hasModel() && m_model.handleAppBecameActive)
        m_model.handleAppBecameActive();
}

std::vector<FlushStep> ContentController::flushSteps()
{
    return hasModel() ? sessionFlushSteps(m_model.session, m_model.statistics) : std::vector<FlushStep>{};
}

} // namespace pq::app
