// The default application for a file's type, from mimeapps.list files and
// desktop entries in temporary XDG folders, with programs that are
// installed (an executable script on the PATH given) or not.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

#include "platform/desktop/defaultapplication.h"

namespace pq::platform {
namespace {

// Builds a small XDG world inside m_dir: "config" and "local" are the user's folders, "etc" and
// "usr" the system's, and "bin" the whole PATH. Tests write lists, entries and programs there,
// then ask a resolver that knows only these folders.
class DefaultApplicationTest : public ::testing::Test {
protected:
    // Makes the parent folders and replaces a file that is already there. The file is closed on
    // return, so a resolver made afterwards reads the full text. A failed assertion leaves only
    // this helper, not the test that called it.
    void write(const QString& relative, const QByteArray& text)
    {
        const QString path = m_dir.filePath(relative);
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
    }

    // An installed program on the PATH.
    void install(const QString& program)
    {
        write(QStringLiteral("bin/") + program, "#!/bin/sh\n");
        // A newly written file has no execute permission, so it is added here to make the script
        // count as a program.
        QFile::setPermissions(m_dir.filePath(QStringLiteral("bin/") + program),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    // Writes a desktop entry below `dataDir`, "usr" for the system or "local" for the user. `more`
    // lands after the last key and still inside the same group, so a test can add lines such as
    // Hidden=true. Calling it again with the same folder and id replaces the entry.
    void application(const QString& dataDir, const QString& id, const QByteArray& exec, const QByteArray& mimeTypes,
                     const QByteArray& more = {})
    {
        write(dataDir + QStringLiteral("/applications/") + id,
              "[Desktop Entry]\nType=Application\nName=" + id.toUtf8() + "\nName[de]=Anders\nExec=" + exec
                  + "\nMimeType=" + mimeTypes + "\n" + more);
    }

    // Starts from an empty environment rather than the process's own, so the desktop and the
    // programs of the machine running the test do not come in through variables.
    // XDG_CURRENT_DESKTOP stays unset unless a desktop is given.
    DefaultApplication resolver(const QString& desktop = {})
    {
        QProcessEnvironment environment;
        environment.insert(QStringLiteral("HOME"), m_dir.filePath(QStringLiteral("home")));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir.filePath(QStringLiteral("config")));
        environment.insert(QStringLiteral("XDG_CONFIG_DIRS"), m_dir.filePath(QStringLiteral("etc")));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), m_dir.filePath(QStringLiteral("local")));
        environment.insert(QStringLiteral("XDG_DATA_DIRS"), m_dir.filePath(QStringLiteral("usr")));
        environment.insert(QStringLiteral("PATH"), m_dir.filePath(QStringLiteral("bin")));
        if (!desktop.isEmpty())
            environment.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), desktop);
        return DefaultApplication(environment);
    }

    // Makes a new resolver for each question, so files changed between two calls are seen. No
    // application gives an empty string, which the tests compare with QString().
    QString idFor(const QString& mimeType, const QString& desktop = {})
    {
        auto entry = resolver(desktop).forMimeType(mimeType);
        return entry ? entry->id : QString();
    }

    QTemporaryDir m_dir;
};

// The viewer is installed and has an entry, but takes PNG only, so neither the type nor a JPEG
// file name may lead to it.
TEST_F(DefaultApplicationTest, NoApplicationForTheTypeMeansNone)
{
    install(QStringLiteral("viewer"));
    application(QStringLiteral("usr"), QStringLiteral("viewer.desktop"), "viewer %f", "image/png;");
    EXPECT_EQ(idFor(QStringLiteral("image/jpeg")), QString());
    EXPECT_EQ(resolver().commandForFile(m_dir.filePath(QStringLiteral("none.jpg"))), std::nullopt);
}

// Four entries differ in one respect each: viewer and editor are plain candidates, painter names
// no type and can be reached only through a list, and missing takes JPEG but its program is not on
// the PATH.
TEST_F(DefaultApplicationTest, TheListsDecideInTheirOrder)
{
    for (const char* program : {"viewer", "editor", "painter", "gone"})
        install(QString::fromLatin1(program));
    application(QStringLiteral("usr"), QStringLiteral("viewer.desktop"), "viewer %f", "image/jpeg;");
    application(QStringLiteral("usr"), QStringLiteral("editor.desktop"), "editor %U", "image/jpeg;");
    application(QStringLiteral("local"), QStringLiteral("painter.desktop"), "painter", "");
    application(QStringLiteral("usr"), QStringLiteral("missing.desktop"), "not-installed %f", "image/jpeg;");

    // Any application that takes the type, when no list names one.
    EXPECT_FALSE(idFor(QStringLiteral("image/jpeg")).isEmpty());

    struct Case {
        const char* name;
        const char* file;
        QByteArray text;
        const char* desktop;
        const char* expected;
    };
    // This list stays in place for all cases, so every later case has to win over editor.desktop.
    write(QStringLiteral("usr/applications/mimeapps.list"), "[Default Applications]\nimage/jpeg=editor.desktop\n");
    // In the third case missing.desktop has an entry but no program and nowhere.desktop has no
    // entry at all, so the third name in the list is the answer. In the last one "ubuntu:GNOME"
    // holds two desktop names, and the second, in lower case, leads to gnome-mimeapps.list.
    const Case cases[] = {
        {"the system's default", "", "", "", "editor.desktop"},
        {"the user's default first", "config/mimeapps.list", "[Default Applications]\nimage/jpeg=viewer.desktop;\n", "",
         "viewer.desktop"},
        {"a default that is not installed is passed over", "config/mimeapps.list",
         "[Default Applications]\nimage/jpeg=missing.desktop;nowhere.desktop;viewer.desktop\n", "", "viewer.desktop"},
        {"the desktop's own list before the common one", "config/gnome-mimeapps.list",
         "[Default Applications]\nimage/jpeg=painter.desktop\n", "ubuntu:GNOME", "painter.desktop"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = QString::fromLatin1(c.file);
        if (!file.isEmpty())
            write(file, c.text);
        EXPECT_EQ(idFor(QStringLiteral("image/jpeg"), QString::fromLatin1(c.desktop)), QString::fromLatin1(c.expected));
        // Takes the case's list away again, so that the next case starts from the system's list
        // alone.
        if (!file.isEmpty())
            QFile::remove(m_dir.filePath(file));
    }

    // Without a default an added association counts, also of an entry that
    // does not list the type itself.
    write(QStringLiteral("config/mimeapps.list"), "[Added Associations]\nimage/png=painter.desktop\n");
    // No entry here lists PNG, so the answer can come only from the added association.
    EXPECT_EQ(idFor(QStringLiteral("image/png")), QStringLiteral("painter.desktop"));
}

// Takes the same working viewer away in three ways. Each is undone before the next, so that every
// empty answer has a single cause.
TEST_F(DefaultApplicationTest, RemovedHiddenAndUninstalledEntriesAreNotOffered)
{
    install(QStringLiteral("viewer"));
    application(QStringLiteral("usr"), QStringLiteral("viewer.desktop"), "viewer %f", "image/jpeg;");
    // Shows that the viewer is found at first; without this the empty answers below would prove
    // nothing.
    ASSERT_EQ(idFor(QStringLiteral("image/jpeg")), QStringLiteral("viewer.desktop"));

    write(QStringLiteral("config/mimeapps.list"), "[Removed Associations]\nimage/jpeg=viewer.desktop;\n");
    EXPECT_EQ(idFor(QStringLiteral("image/jpeg")), QString());
    QFile::remove(m_dir.filePath(QStringLiteral("config/mimeapps.list")));

    // The user's hidden entry hides the system's one of the same id.
    application(QStringLiteral("local"), QStringLiteral("viewer.desktop"), "viewer %f", "image/jpeg;", "Hidden=true\n");
    EXPECT_EQ(idFor(QStringLiteral("image/jpeg")), QString());
    // The hidden entry must go before the next step, or it would give the same empty answer and
    // mask what TryExec does.
    QFile::remove(m_dir.filePath(QStringLiteral("local/applications/viewer.desktop")));

    // Replaces the system's entry. Its Exec program is still installed, so only the TryExec line
    // can rule it out.
    application(QStringLiteral("usr"), QStringLiteral("viewer.desktop"), "viewer %f", "image/jpeg;",
                "TryExec=not-installed\n");
    EXPECT_EQ(idFor(QStringLiteral("image/jpeg")), QString());
}

// An entry's id is its path below "applications" with the slash turned into a dash:
// kde/editor.desktop is listed as kde-editor.desktop.
TEST_F(DefaultApplicationTest, AnEntryInASubfolderAndATypesParentCount)
{
    install(QStringLiteral("editor"));
    application(QStringLiteral("usr"), QStringLiteral("kde/editor.desktop"), "editor %f", "image/tiff;");
    write(QStringLiteral("config/mimeapps.list"), "[Default Applications]\nimage/tiff=kde-editor.desktop\n");
    EXPECT_EQ(idFor(QStringLiteral("image/tiff")), QStringLiteral("kde-editor.desktop"));
    // A camera's raw type is a kind of TIFF.
    EXPECT_EQ(idFor(QStringLiteral("image/x-nikon-nef")), QStringLiteral("kde-editor.desktop"));
}

// Works on entries made by hand, so no file or program has to exist. The spaces in the path check
// that the file stays one argument and is not split again after it is put in.
TEST_F(DefaultApplicationTest, TheCommandPutsTheFileInPlaceOfItsFieldCode)
{
    const QString file = QStringLiteral("/photos/My Trip/IMG 1.jpg");
    const QString url = QUrl::fromLocalFile(file).toString();
    struct Case {
        const char* exec;
        QStringList expected;
    };
    // A command without a field code gets the file at its end. The last case splits into five
    // words: the quotes keep the program's path whole, %i leaves no argument, %c becomes the
    // entry's name, %f is filled in within its word, and %% turns into one percent sign, which
    // leaves four arguments.
    const Case cases[] = {
        {"editor %f", {QStringLiteral("editor"), file}},
        {"editor --new-window %U", {QStringLiteral("editor"), QStringLiteral("--new-window"), url}},
        {"editor", {QStringLiteral("editor"), file}},
        {R"("/opt/My Editor/run" %i --name=%c --file=%f 100%%)",
         {QStringLiteral("/opt/My Editor/run"), QStringLiteral("--name=Editor"), QStringLiteral("--file=") + file,
          QStringLiteral("100%")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.exec);
        const DefaultApplication::Entry entry{QStringLiteral("editor.desktop"), QStringLiteral("Editor"), {},
                                              QString::fromUtf8(c.exec), {}};
        EXPECT_EQ(DefaultApplication::commandOf(entry, file), c.expected);
    }
}

// Goes the whole way from a file on disk to its command: the type is found, then the entry, then
// the arguments. The suffix is in capitals, as cameras write it.
TEST_F(DefaultApplicationTest, AFilesCommandFollowsItsType)
{
    install(QStringLiteral("viewer"));
    application(QStringLiteral("usr"), QStringLiteral("viewer.desktop"), "viewer --view %f", "image/jpeg;");
    const QString photo = m_dir.filePath(QStringLiteral("IMG_1.JPG"));
    write(QStringLiteral("IMG_1.JPG"), QByteArray("\xFF\xD8\xFF\xE0", 4));
    EXPECT_EQ(resolver().commandForFile(photo),
              (QStringList{QStringLiteral("viewer"), QStringLiteral("--view"), photo}));
}

} // namespace
} // namespace pq::platform
