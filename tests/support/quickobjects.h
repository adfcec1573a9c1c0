// Looking through a Qt Quick window in the tests that drive the whole
// window: every object below an item, and an object's type as QML names it.
#pragma once

#include <functional>
#include <set>
#include <vector>

#include <QObject>
#include <QQuickItem>
#include <QQuickWindow>
#include <QString>

namespace pq::test {

// Every object below an item: its visual children (StackView pages, Loader
// items) and the QObject children of each.
inline std::vector<QObject*> everythingBelow(QObject* top)
{
    std::vector<QObject*> found;
    std::set<QObject*> seen;
    std::function<void(QObject*)> visit = [&](QObject* object) {
        if (!object || !seen.insert(object).second)
            return;
        found.push_back(object);
        if (auto* item = qobject_cast<QQuickItem*>(object)) {
            for (QQuickItem* child : item->childItems())
                visit(child);
        }
        for (QObject* child : object->children())
            visit(child);
    };
    visit(top);
    return found;
}

// Every object below the window: its content and its own children (the
// overlay's popups).
inline std::vector<QObject*> everything(QQuickWindow& window)
{
    std::vector<QObject*> found = everythingBelow(window.contentItem());
    std::set<QObject*> seen(found.begin(), found.end());
    for (QObject* child : window.children()) {
        for (QObject* object : everythingBelow(child)) {
            if (seen.insert(object).second)
                found.push_back(object);
        }
    }
    return found;
}

// The QML type name of an object ("BrowserLevelView" for
// "BrowserLevelView_QMLTYPE_12"), or its C++ class name without namespaces.
inline QString typeName(const QObject* object)
{
    QString name = QString::fromLatin1(object->metaObject()->className());
    if (const qsizetype cut = name.indexOf(QStringLiteral("_QML")); cut > 0)
        name.truncate(cut);
    if (const qsizetype colon = name.lastIndexOf(u':'); colon >= 0)
        name = name.mid(colon + 1);
    return name;
}

} // namespace pq::test
