/*
 * Turns loosely typed stored values into typed preferences and tells observers when one changes.
 * The typed readers fetch a value through value(), which holds the mutex only for the lookup, and
 * convert it afterwards. Writers compare and store under one lock, then let go of it before
 * announce(): the mutex is not recursive, and a slot called directly may well read the store
 * again.
 */
#include "platform/core/defaultsstore.h"

#include <QCoreApplication>
#include <QThread>

#include "platform/core/apppaths.h"
#include "platform/core/memorydefaultsbackend.h"
#include "platform/core/settingsdefaultsbackend.h"

namespace pq::platform {

namespace {

bool isList(const QVariant& v)
{
    const int type = v.metaType().id();
    return type == QMetaType::QStringList || type == QMetaType::QVariantList;
}

bool isText(const QVariant& v)
{
    const int type = v.metaType().id();
    return type == QMetaType::QString || type == QMetaType::QByteArray;
}

// Bool is not counted as a number here, so readers that accept one test for it separately.
bool isNumber(const QVariant& v)
{
    switch (v.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return true;
    default:
        return false;
    }
}

// INI keeps no types: a stored true comes back as "true", a one-element list
// as its only element. Two values are the same preference when they read
// back alike.
bool sameStoredValue(const QVariant& a, const QVariant& b)
{
    if (a.isValid() != b.isValid())
        return false;
    if (!a.isValid())
        return true;
    // Equal types compare exactly; only mixed types fall through to the looser comparisons below.
    if (a.metaType() == b.metaType())
        return a == b;
    // A lone text converts to a one-element list, so a stored "a" equals the list holding just
    // "a".
    if (isList(a) || isList(b))
        return a.toStringList() == b.toStringList();
    // A stored "5" equals the integer 5, and a stored "true" equals the Boolean true.
    if (a.canConvert<QString>() && b.canConvert<QString>())
        return a.toString() == b.toString();
    return false;
}

// Text is trimmed and lowercased first, so " Yes " is true, while "maybe" gives none rather than
// false.
std::optional<bool> readBoolean(const QVariant& v)
{
    if (!v.isValid())
        return std::nullopt;
    if (v.metaType().id() == QMetaType::Bool)
        return v.toBool();
    if (isNumber(v))
        return v.toDouble() != 0.0;
    if (isText(v)) {
        const QString text = v.toString().trimmed().toLower();
        if (text == u"true" || text == u"yes" || text == u"1")
            return true;
        if (text == u"false" || text == u"no" || text == u"0")
            return false;
    }
    return std::nullopt;
}

} // namespace

DefaultsStore::DefaultsStore(std::unique_ptr<DefaultsBackend> backend, QObject* parent)
    : QObject(parent)
    , m_backend(std::move(backend))
{
}

DefaultsStore::~DefaultsStore()
{
    std::lock_guard lock(m_mutex);
    m_backend->sync();
}

std::unique_ptr<DefaultsStore> DefaultsStore::inMemory()
{
    return std::make_unique<DefaultsStore>(std::make_unique<MemoryDefaultsBackend>());
}

std::unique_ptr<DefaultsStore> DefaultsStore::atPath(const QString& filePath)
{
    return std::make_unique<DefaultsStore>(std::make_unique<SettingsDefaultsBackend>(filePath));
}

bool DefaultsStore::contains(const QString& key) const
{
    std::lock_guard lock(m_mutex);
    return m_backend->contains(key);
}

QVariant DefaultsStore::value(const QString& key) const
{
    std::lock_guard lock(m_mutex);
    return m_backend->value(key);
}

std::optional<QString> DefaultsStore::string(const QString& key) const
{
    // value() takes the lock itself, so it must not be held here.
    const QVariant v = value(key);
    if (!v.isValid() || isList(v))
        return std::nullopt;
    if (isText(v) || isNumber(v) || v.metaType().id() == QMetaType::Bool)
        return v.toString();
    return std::nullopt;
}

bool DefaultsStore::boolean(const QString& key) const
{
    // Absent and unreadable values both end as false; optionalBoolean() tells them apart from a
    // stored false.
    return optionalBoolean(key).value_or(false);
}

std::optional<bool> DefaultsStore::optionalBoolean(const QString& key) const
{
    return readBoolean(value(key));
}

std::optional<qint64> DefaultsStore::integer(const QString& key) const
{
    const QVariant v = value(key);
    if (!v.isValid() || isList(v))
        return std::nullopt;
    if (v.metaType().id() == QMetaType::Bool)
        return v.toBool() ? 1 : 0;
    bool ok = false;
    const qint64 n = v.toLongLong(&ok);
    if (ok)
        return n;
    // Text such as "2.7" fails as an integer, parses as a double and is cut to 2. The bounds lie
    // just inside the 64-bit range, so the cast cannot overflow, and NaN fails both comparisons.
    const double d = v.toDouble(&ok);
    if (ok && d >= -9.2e18 && d <= 9.2e18)
        return static_cast<qint64>(d);
    return std::nullopt;
}

std::optional<double> DefaultsStore::real(const QString& key) const
{
    const QVariant v = value(key);
    if (!v.isValid() || isList(v))
        return std::nullopt;
    bool ok = false;
    const double d = v.toDouble(&ok);
    if (ok)
        return d;
    return std::nullopt;
}

QStringList DefaultsStore::stringList(const QString& key) const
{
    const QVariant v = value(key);
    if (!v.isValid())
        return {};
    // A text converts to a one-element list, which restores a list the INI file gave back as its
    // only element.
    return v.toStringList();
}

QStringList DefaultsStore::keys() const
{
    std::lock_guard lock(m_mutex);
    return m_backend->keys();
}

void DefaultsStore::setValue(const QString& key, const QVariant& value)
{
    // Handled before locking, because remove() takes the same mutex.
    if (!value.isValid()) {
        remove(key);
        return;
    }
    {
        std::lock_guard lock(m_mutex);
        // Comparing and writing under one lock keeps another thread's write from slipping in
        // between. Setting true over a stored "true" neither writes nor announces.
        if (m_backend->contains(key) && sameStoredValue(m_backend->value(key), value))
            return;
        m_backend->setValue(key, value);
    }
    announce(key);
}

void DefaultsStore::remove(const QString& key)
{
    {
        std::lock_guard lock(m_mutex);
        // Removing an absent key changes nothing, so nothing is announced.
        if (!m_backend->contains(key))
            return;
        m_backend->remove(key);
    }
    announce(key);
}

void DefaultsStore::sync()
{
    std::lock_guard lock(m_mutex);
    m_backend->sync();
}

QMetaObject::Connection DefaultsStore::observe(const QString& key, const QObject* context,
                                               std::function<void()> onChange) const
{
    // With a context object the connection is automatic: the key test and onChange both run on the
    // context's thread, queued when the signal comes from another one.
    return connect(this, &DefaultsStore::valueChanged, context,
                   [key, onChange = std::move(onChange)](const QString& changed) {
                       if (changed == key)
                           onChange();
                   });
}

void DefaultsStore::announce(const QString& key)
{
    if (QThread::currentThread() == thread()) {
        Q_EMIT valueChanged(key);
        return;
    }
    // The key is copied because the caller's reference may be gone when this runs. Further writes
    // may happen before then, so an observer reads the current value, not necessarily the one that
    // caused the signal.
    QMetaObject::invokeMethod(this, [this, key] { Q_EMIT valueChanged(key); }, Qt::QueuedConnection);
}

} // namespace pq::platform
