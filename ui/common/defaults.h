// The user-defaults store as QML sees it: the singleton Defaults, the only
// way QML reads or writes a preference, and DefaultsValue, one key as a
// bindable property:
//
//     DefaultsValue { id: remember; key: "browserRememberGroupBy" }
//     Switch { checked: remember.boolValue; onToggled: remember.boolValue = checked }
//
// Any write to the store, from QML or C++, updates every DefaultsValue of
// the key.
//
// Threads: main thread only (the store may be written elsewhere; its change
// signal arrives here).
#pragma once

#include <QObject>
#include <QQmlParserStatus>
#include <QPointer>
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

class DefaultsValue : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT

    Q_PROPERTY(QString key READ key WRITE setKey NOTIFY keyChanged FINAL)
    Q_PROPERTY(bool exists READ exists NOTIFY valueChanged FINAL)
    // The stored value, or undefined; writing undefined removes the key.
    Q_PROPERTY(QVariant value READ value WRITE setValue NOTIFY valueChanged FINAL)
    Q_PROPERTY(bool boolValue READ boolValue WRITE setBoolValue NOTIFY valueChanged FINAL)
    Q_PROPERTY(QString stringValue READ stringValue WRITE setStringValue NOTIFY valueChanged FINAL)

public:
    // In QML the engine's Defaults is found when the object is complete.
    explicit DefaultsValue(QObject* parent = nullptr);
    DefaultsValue(Defaults& defaults, const QString& key, QObject* parent = nullptr);

    QString key() const { return m_key; }
    void setKey(const QString& key);
    bool exists() const;
    QVariant value() const;
    void setValue(const QVariant& value);
    bool boolValue() const;
    void setBoolValue(bool value);
    QString stringValue() const;
    void setStringValue(const QString& value);

    void classBegin() override {}
    void componentComplete() override;

Q_SIGNALS:
    void keyChanged();
    void valueChanged();

private:
    void attach(Defaults* defaults);

    QPointer<Defaults> m_defaults;
    QString m_key;
};

} // namespace pq::ui
