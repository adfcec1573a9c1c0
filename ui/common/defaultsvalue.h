// One key of the user-defaults store as a bindable property:
//
//     DefaultsValue { id: remember; key: "browserRememberGroupBy" }
//     Switch { checked: remember.boolValue; onToggled: remember.boolValue = checked }
//
// Any write to the store, from QML or C++, updates every DefaultsValue of
// the key.
//
// Threads: main thread only.
#pragma once

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include "ui/common/defaults.h"

namespace pq::ui {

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
