// Temporary folders and files for the folder tests.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace pq::sources::test {

// Gives a test its own temporary directory and lets it make, write, read and check entries by
// paths relative to the root. QTemporaryDir deletes the whole tree with this object, so it must
// outlive every use of the paths it hands out.
class Folders {
public:
    Folders()
        : m_root(QFileInfo(m_dir.path()).canonicalFilePath())
    {
    }

    const QString& root() const { return m_root; }
    QString path(const QString& relative) const { return m_root + u'/' + relative; }

    QString mkdir(const QString& relative) const
    {
        const QString made = path(relative);
        EXPECT_TRUE(QDir().mkpath(made)) << made.toStdString();
        return made;
    }
    QString write(const QString& relative, const QByteArray& bytes = "x") const
    {
        const QString file = path(relative);
        QDir().mkpath(QFileInfo(file).path());
        QFile out(file);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate)) << file.toStdString();
        out.write(bytes);
        return file;
    }
    QByteArray read(const QString& relative) const
    {
        QFile in(path(relative));
        // A file that cannot be opened reads as empty bytes; exists() tells a missing file from an
        // empty one.
        return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
    }
    bool exists(const QString& relative) const { return QFileInfo::exists(path(relative)); }

private:
    // Declared before m_root, whose initializer already needs this directory's path.
    QTemporaryDir m_dir;
    QString m_root;
};

} // namespace pq::sources::test
