// Offscreen QML windows for the GoogleTest cases of Pelloquintar.Common: an
// engine with in-memory services and the program's Controls style, and
// helpers to build a window from QML text and wait for it.
#pragma once

#include <memory>

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

#include "platform/core/clock.h"
#include "ui/common/commonservices.h"
#include "ui/common/qmlsetup.h"

namespace pq::test {

class QmlFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        static const bool styled = [] {
            ui::configureQuickControls(true);
            return true;
        }();
        (void)styled;
        m_services = ui::CommonServices::inMemory(platform::Clock::system());
        m_engine = std::make_unique<QQmlEngine>();
        m_services->install(*m_engine);
    }

    void TearDown() override
    {
        m_objects.clear();
        m_engine.reset();
        m_services.reset();
    }

    // The QML object of the text, kept until the test ends; null (with the
    // errors reported) when it cannot be made.
    QObject* make(const QByteArray& qml)
    {
        QQmlComponent component(m_engine.get());
        component.setData(qml, QUrl(QStringLiteral("qrc:/test/inline.qml")));
        QObject* object = component.create();
        if (!object) {
            ADD_FAILURE() << component.errorString().toStdString();
            return nullptr;
        }
        m_objects.emplace_back(object);
        return object;
    }

    // A shown window of the text, active when asked.
    QQuickWindow* window(const QByteArray& qml, bool activate = true)
    {
        auto* window = qobject_cast<QQuickWindow*>(make(qml));
        if (!window) {
            ADD_FAILURE() << "not a window";
            return nullptr;
        }
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
        if (activate) {
            window->requestActivate();
            EXPECT_TRUE(QTest::qWaitForWindowActive(window));
        }
        return window;
    }

    template <class T = QQuickItem>
    static T* child(QObject* root, const char* name)
    {
        auto* found = root->findChild<T*>(QString::fromLatin1(name));
        if (!found)
            ADD_FAILURE() << "no child named " << name;
        return found;
    }

    ui::CommonServices& services() { return *m_services; }
    QQmlEngine& engine() { return *m_engine; }

private:
    std::unique_ptr<ui::CommonServices> m_services;
    std::unique_ptr<QQmlEngine> m_engine;
    std::vector<std::unique_ptr<QObject>> m_objects;
};

} // namespace pq::test
