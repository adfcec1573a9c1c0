/*
 * Passes each call straight to an in-memory map, so values last as long as the object.
 */
#include "platform/core/memorydefaultsbackend.h"

namespace pq::platform {

QVariant MemoryDefaultsBackend::value(const QString& key) const
{
    // A missing key gives an invalid QVariant; contains() tells whether the key is there.
    return m_values.value(key);
}

bool MemoryDefaultsBackend::contains(const QString& key) const
{
    return m_values.contains(key);
}

void MemoryDefaultsBackend::setValue(const QString& key, const QVariant& value)
{
    m_values.insert(key, value);
}

void MemoryDefaultsBackend::remove(const QString& key)
{
    m_values.remove(key);
}

QStringList MemoryDefaultsBackend::keys() const
{
    return m_values.keys();
}

} // namespace pq::platform
