/*
 * Finds and starts the program that opens a photo's file. The configured command, or the desktop's
 * default application when none is set, becomes a list of program and arguments; start takes such
 * a list and launches it detached, so the editor does not end with this process.
 */
#include "sources/photos/editorlauncher.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include "platform/core/defaultsstore.h"
#include "platform/desktop/defaultapplication.h"

namespace pq::sources {

EditorLauncher::~EditorLauncher() = default;

const QString ProcessEditorLauncher::commandKey = QStringLiteral("editing.imageEditorCommand");

ProcessEditorLauncher::ProcessEditorLauncher(platform::DefaultsStore& defaults)
    : ProcessEditorLauncher(defaults, std::make_unique<platform::DefaultApplication>())
{
}

ProcessEditorLauncher::ProcessEditorLauncher(platform::DefaultsStore& defaults,
                                             std::unique_ptr<platform::DefaultApplication> applications)
    : m_defaults(defaults)
    , m_applications(std::move(applications))
{
}

ProcessEditorLauncher::~ProcessEditorLauncher() = default;

std::optional<QStringList> ProcessEditorLauncher::commandForFile(const QString& filePath) const
{
    const QString configured = m_defaults.string(commandKey).value_or(QString()).trimmed();
    // xdg-open would be found on a desktop with no application for the
    // type, and then fail: the application itself is looked for.
    if (configured.isEmpty())
        return m_applications->commandForFile(filePath);
    // Quotes group words, so a program path with spaces has to be quoted in the setting: "/opt/my
    // editor/run" -n gives two entries, and the file's path becomes the third.
    QStringList command = QProcess::splitCommand(configured);
    if (command.isEmpty())
        return std::nullopt;
    const QString& program = command.front();
    // A program with a slash is tested as a path, a bare name is searched for in PATH. If it is
    // not found the answer is none, without falling back to the default application.
    const bool found = program.contains(QLatin1Char('/')) ? QFileInfo(program).isExecutable()
                                                          : !QStandardPaths::findExecutable(program).isEmpty();
    if (!found)
        return std::nullopt;
    command.append(filePath);
    return command;
}

EditorLauncher::Outcome ProcessEditorLauncher::start(const QStringList& command)
{
    Outcome outcome;
    // Retryable stays false here, since the same empty list would fail again.
    if (command.isEmpty()) {
        outcome.error = QStringLiteral("no command");
        return outcome;
    }
    QProcess process;
    process.setProgram(command.front());
    process.setArguments(command.mid(1));
    outcome.started = process.startDetached();
    if (!outcome.started) {
        outcome.retryable = true;
        outcome.error = process.errorString();
    }
    return outcome;
}

} // namespace pq::sources
