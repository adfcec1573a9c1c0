/*
 * Binds one key to a Defaults object and turns its change signal into valueChanged, which all the
 * value properties share. In QML the properties are set first and componentComplete() then
 * attaches; the C++ constructor attaches directly. Until then, or while the key is empty, reads
 * find nothing and writes are dropped.
 */
#include "ui/common/defaultsvalue.h"

#include <QQmlEngine>

#include "ui/common/commonservices.h"

namespace pq::ui {

DefaultsValue::DefaultsValue(QObject* parent)
    : QObject(parent)
{
}

DefaultsValue::DefaultsValue(Defaults& defaults, const QString& key, QObject* parent)
    : QObject(parent)
    , m_key(key)
{
    attach(&defaults);
}

void DefaultsValue::componentComplete()
{
    // Attached by the C++ constructor already; a second attach() would connect the signal twice.
    if (m_defaults)
        return;
    auto* services = CommonServices::of(qmlEngine(this));
    if (!services) {
        qWarning("DefaultsValue: no services installed on this QML engine");
        return;
    }
    attach(&services->defaults());
}

void DefaultsValue::attach(Defaults* defaults)
{
    m_defaults = defaults;
    connect(defaults, &Defaults::changed, this, [this](const QString& key) {
        // Compared when the signal comes, so setKey() has nothing to reconnect.
        if (key == m_key)
            Q_EMIT valueChanged();
    });
    // Bindings evaluated before this found no store and must read again.
    Q_EMIT valueChanged();
}

void DefaultsValue::setKey(const QString& key)
{
    if (key == m_key)
        return;
    m_key = key;
    Q_EMIT keyChanged();
    Q_EMIT valueChanged();
}

bool DefaultsValue::exists() const
{
    return m_defaults && !m_key.isEmpty() && m_defaults->contains(m_key);
}

QVariant DefaultsValue::value() const
{
    return exists() ? m_defaults->value(m_key) : QVariant();
}

void DefaultsValue::setValue(const QVariant& value)
{
    if (m_defaults && !m_key.isEmpty())
        m_defaults->setValue(m_key, value);
}

bool DefaultsValue::boolValue() const
{
    return exists() && m_defaults->boolValue(m_key);
}

void DefaultsValue::setBoolValue(bool value)
{
    if (m_defaults && !m_key.isEmpty())
        m_defaults->setBool(m_key, value);
}

QString DefaultsValue::stringValue() const
{
    return exists() ? m_defaults->stringValue(m_key) : QString();
}

void DefaultsValue::setStringValue(const QString& value)
{
    if (m_defaults && !m_key.isEmpty())
        m_defaults->setValue(m_key, value);
}

} // namespace pq::ui
