// The user-defaults store as QML sees it: the singleton Defaults, through
// which QML reads and writes every preference (DefaultsValue, in
// defaultsvalue.h, shows one key as a bindable property).
//
// Threads: main thread only (the store may be written elsewhere; its change
// signal arrives here).
#pragma once

#include <QObject>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;

namespace pq::platform {
class DefaultsStore;
}

namespace pq::ui {

class Defaults : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit Defaults(platform::DefaultsStore& store, QObject* parent = nullptr);

    static Defaults* create(QQmlEngine* qmlEngine, QJSEngine* jsEngine);

    platform::DefaultsStore& store() const { return m_store; }

    Q_INVOKABLE bool contains(const QString& key) const;
    // The stored value as stored (text for every value of a settings file);
    // undefined when absent.
    Q_INVOKABLE QVariant value(const QString& key) const;
    // By the store's rules: "true", "yes", "1" and non-zero numbers are true.
    Q_INVOKABLE bool boolValue(const QString& key, bool fallback = false) const;
    Q_INVOKABLE QString stringValue(const QString& key, const QString& fallback = {}) const;
    Q_INVOKABLE double numberValue(const QString& key, double fallback = 0.0) const;
    Q_INVOKABLE void setValue(const QString& key, const QVariant& value);
    Q_INVOKABLE void setBool(const QString& key, bool value);
    Q_INVOKABLE void remove(const QString& key);

Q_SIGNALS:
    // A write or removal changed the key's value.
    void changed(const QString& key);

private:
    platform::DefaultsStore& m_store;
};

} // namespace pq::ui
