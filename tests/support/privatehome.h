// XDG folders inside a temporary folder, set for the whole process while the
// object lives, so that no test or benchmark touches the user's settings,
// data or caches. Made first in main(), before the application object.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

namespace pq::test {

class PrivateHome {
public:
    enum class Runtime { keep, own };

    // The data, configuration and cache folders; Runtime::own adds the
    // runtime folder (a windowing program's), which Qt wants its owner's
    // alone.
    explicit PrivateHome(Runtime runtime = Runtime::keep)
    {
        if (!m_dir.isValid())
            return;
        setFolder("XDG_DATA_HOME");
        setFolder("XDG_CONFIG_HOME");
        setFolder("XDG_CACHE_HOME");
        if (runtime == Runtime::own)
            setFolder("XDG_RUNTIME_DIR");
    }

    bool isValid() const { return m_dir.isValid(); }
    QString path() const { return m_dir.path(); }
    QString filePath(const QString& name) const { return m_dir.filePath(name); }

private:
    void setFolder(const char* name)
    {
        const QString path = m_dir.filePath(QString::fromLatin1(name).toLower());
        QDir().mkpath(path);
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        qputenv(name, QFile::encodeName(path));
    }

    QTemporaryDir m_dir;
};

} // namespace pq::test
