#include "ui/common/defaults.h"

#include <QQmlEngine>

#include "platform/core/defaultsstore.h"
#include "ui/common/commonservices.h"

namespace pq::ui {

Defaults::Defaults(platform::DefaultsStore& store, QObject* parent)
    : QObject(parent)
    , m_store(store)
{
    connect(&m_store, &platform::DefaultsStore::valueChanged, this, &Defaults::changed);
}

Defaults* Defaults::create(QQmlEngine* qmlEngine, QJSEngine*)
{
    if (auto* services = CommonServices::of(qmlEngine)) {
        QJSEngine::setObjectOwnership(&services->defaults(), QJSEngine::CppOwnership);
        return &services->defaults();
    }
    qWarning("Defaults: no services installed on this QML engine");
    return nullptr;
}

bool Defaults::contains(const QString& key) const
{
    return m_store.contains(key);
}

QVariant Defaults::value(const QString& key) const
{
    return m_store.value(key);
}

bool Defaults::boolValue(const QString& key, bool fallback) const
{
    return m_store.optionalBoolean(key).value_or(fallback);
}

QString Defaults::stringValue(const QString& key, const QString& fallback) const
{
    return m_store.string(key).value_or(fallback);
}

double Defaults::numberValue(const QString& key, double fallback) const
{
    return m_store.real(key).value_or(fallback);
}

void Defaults::setValue(const QString& key, const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        m_store.remove(key);
    else
        m_store.setValue(key, value);
}

void Defaults::setBool(const QString& key, bool value)
{
    m_store.setBool(key, value);
}

void Defaults::remove(const QString& key)
{
    m_store.remove(key);
}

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
        if (key == m_key)
            Q_EMIT valueChanged();
    });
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
