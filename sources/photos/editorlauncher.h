// How the editing service hands a photo's original file to the user's image
// editor: the command configured in the settings (split into arguments the
// way a shell would, but never run through one), else the desktop's default
// application for the file's type (its desktop entry's command). Without
// either the photo has no editor. Tests plug in a double.
//
// Threads: main thread.
#pragma once

#include <memory>
#include <optional>

#include <QString>
#include <QStringList>

namespace pq::platform {
class DefaultApplication;
class DefaultsStore;
}

namespace pq::sources {

class EditorLauncher {
public:
    struct Outcome {
        bool started = false;
        // The editor's process could not be started this time (it may be
        // installing or starting up); worth another try.
        bool retryable = false;
        QString error;
    };

    virtual ~EditorLauncher();

    // The program and arguments that open the file; none when no editor
    // can be found.
    virtual std::optional<QStringList> commandForFile(const QString& filePath) const = 0;
    virtual Outcome start(const QStringList& command) = 0;
};

class ProcessEditorLauncher final : public EditorLauncher {
public:
    // The defaults key of the configured editor command; the file's path is
    // appended as the last argument.
    static const QString commandKey;

    // The command is read from `defaults` at each start; it must outlive
    // the launcher. `applications` finds the desktop's default application
    // (without it: the one of this process's environment).
    explicit ProcessEditorLauncher(platform::DefaultsStore& defaults);
    ProcessEditorLauncher(platform::DefaultsStore& defaults, std::unique_ptr<platform::DefaultApplication> applications);
    ~ProcessEditorLauncher() override;

    std::optional<QStringList> commandForFile(const QString& filePath) const override;
    Outcome start(const QStringList& command) override;

private:
    platform::DefaultsStore& m_defaults;
    std::unique_ptr<platform::DefaultApplication> m_applications;
};

} // namespace pq::sources
