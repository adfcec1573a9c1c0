// Where the user-defaults store keeps its values: a persistent settings file
// in the application, a plain map in tests. Backends are not thread-safe;
// DefaultsStore serialises every call.
#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

namespace pq::platform {

class DefaultsBackend {
public:
    virtual ~DefaultsBackend() = default;

    // An invalid QVariant when nothing is stored under the key.
    virtual QVariant value(const QString& key) const = 0;
    virtual bool contains(const QString& key) const = 0;
    virtual void setValue(const QString& key, const QVariant& value) = 0;
    virtual void remove(const QString& key) = 0;
    virtual QStringList keys() const = 0;
    // Makes pending writes durable.
    virtual void sync() {}
};

} // namespace pq::platform
