// A user-defaults backend held in memory, for tests and previews.
#pragma once

#include <QVariantMap>

#include "platform/core/defaultsbackend.h"

namespace pq::platform {

// Values keep the QVariant type they were stored with, and nothing is written to disk.
class MemoryDefaultsBackend final : public DefaultsBackend {
public:
    MemoryDefaultsBackend() = default;
    explicit MemoryDefaultsBackend(QVariantMap values) : m_values(std::move(values)) {}

    QVariant value(const QString& key) const override;
    bool contains(const QString& key) const override;
    void setValue(const QString& key, const QVariant& value) override;
    void remove(const QString& key) override;
    QStringList keys() const override;

private:
    // A QMap, so keys() comes back in ascending order and setting a key again replaces its value.
    QVariantMap m_values;
};

} // namespace pq::platform
