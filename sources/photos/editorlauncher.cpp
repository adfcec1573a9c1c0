#include "sources/photos/editorlauncher.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include "platform/core/defaultsstore.h"

namespace pq::sources {

EditorLauncher::~EditorLauncher() = default;

const QString ProcessEditorLauncher::commandKey = QStringLiteral("editing.imageEditorCommand");

std::optional<QStringList> ProcessEditorLauncher::commandForFile(const QString& filePath) const
{
    const QString configured = m_defaults.string(commandKey).value_or(QString()).trimmed();
    QStringList command = configured.isEmpty() ? QStringList{QStringLiteral("xdg-open")} : QProcess::splitCommand(configured);
    if (command.isEmpty())
        return std::nullopt;
    const QString& program = command.front();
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
