// The user-defaults store: preferences under plain keys, in a settings file
// in the application and in memory in tests. QSettings tells nobody about a
// change; this store emits valueChanged(key) once for every write or removal
// that changes a key's value, so screens can observe preferences.
//
// Threads: any thread may read and write (calls are serialised by a lock).
// valueChanged is emitted on the store's own thread: directly when the change
// is made there, otherwise posted to it.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

#include "platform/core/defaultsbackend.h"

namespace pq::platform {

class DefaultsStore : public QObject {
    Q_OBJECT

public:
    explicit DefaultsStore(std::unique_ptr<DefaultsBackend> backend, QObject* parent = nullptr);
    ~DefaultsStore() override;

    static std::unique_ptr<DefaultsStore> inMemory();
    // A store over the INI file at the path.
    static std::unique_ptr<DefaultsStore> atPath(const QString& filePath);

    bool contains(const QString& key) const;
    // An invalid QVariant when absent.
    QVariant value(const QString& key) const;
    // The text of a stored text, number or Boolean; none when absent or a list.
    std::optional<QString> string(const QString& key) const;
    // True for a stored true, a non-zero number, or the text "true", "yes" or
    // "1" in any letter case; false otherwise and when absent.
    bool boolean(const QString& key) const;
    // The Boolean when one is stored (by the rules above, "false", "no", "0"
    // and zero being false); none when absent or not a Boolean.
    std::optional<bool> optionalBoolean(const QString& key) const;
    // The number when the stored value reads as one; none otherwise.
    std::optional<qint64> integer(const QString& key) const;
    std::optional<double> real(const QString& key) const;
    // Empty when absent.
    QStringList stringList(const QString& key) const;
    QStringList keys() const;

    // Typed writers: one name per type, so that a string literal never
    // silently becomes a Boolean.
    void setValue(const QString& key, const QVariant& value);
    void setString(const QString& key, const QString& value) { setValue(key, QVariant(value)); }
    void setBool(const QString& key, bool value) { setValue(key, QVariant(value)); }
    void setInteger(const QString& key, qint64 value) { setValue(key, QVariant(value)); }
    void setReal(const QString& key, double value) { setValue(key, QVariant(value)); }
    void setStringList(const QString& key, const QStringList& value) { setValue(key, QVariant(value)); }
    void remove(const QString& key);
    void sync();

    // Calls `onChange` on the context's thread each time the key changes,
    // until the context is destroyed or the connection is dropped.
    QMetaObject::Connection observe(const QString& key, const QObject* context, std::function<void()> onChange) const;

Q_SIGNALS:
    void valueChanged(const QString& key);

private:
    void announce(const QString& key);

    mutable std::mutex m_mutex;
    std::unique_ptr<DefaultsBackend> m_backend;
};

} // namespace pq::platform
