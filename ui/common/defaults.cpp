/*
 * Forwards QML's reads and writes of preferences to the C++ store and relays the store's change
 * signal as its own. The typed reads ask the store for an optional and use the caller's fallback
 * when it is empty. The singleton is not made here: create() looks it up in the engine's
 * CommonServices, which must be installed before QML first uses it.
 */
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
        // The engine would otherwise own, and delete, what create() returns.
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
    // QML's undefined arrives as an invalid variant and its null as a null one; either removes the
    // key.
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

} // namespace pq::ui
