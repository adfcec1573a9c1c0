/*
 * Words the alert shown when folders could not be added. Both make overloads fill the same message
 * frame, differing in where the title and the reason come from, and combined then joins the
 * finished alerts into one.
 */
#include "sources/folders/folderdeniedalert.h"

#include <QStringList>

namespace pq::sources {

namespace {

QString alertTitle(FolderRootPolicyError error)
{
    switch (error) {
    case FolderRootPolicyError::homeDirectory:
        return QStringLiteral("Home Folder Not Added");
    case FolderRootPolicyError::systemFolder:
        return QStringLiteral("Folder Not Added");
    case FolderRootPolicyError::tooLarge:
        return QStringLiteral("Folder Too Large");
    }
    return QStringLiteral("Folder Not Added");
}

QString notAddedMessage(const QString& folderName, const QString& reason)
{
    const QString name = folderName.isEmpty() ? QStringLiteral("That folder") : folderName;
    return QStringLiteral(u"“") + name + QStringLiteral(u"” wasn’t added.\n\n") + reason;
}

} // namespace

FolderDeniedAlert FolderDeniedAlert::make(const QString& folderName, FolderRootPolicyError error)
{
    return {alertTitle(error), notAddedMessage(folderName, pq::sources::message(error))};
}

FolderDeniedAlert FolderDeniedAlert::make(const QString& folderName, const std::exception& error)
{
    // A policy refusal that arrives as a plain exception is recognised by its dynamic type, so it
    // keeps its specific title and message instead of the general ones below.
    if (const auto* refusal = dynamic_cast<const FolderRootPolicyException*>(&error))
        return make(folderName, refusal->error());
    return {QStringLiteral("Folder Not Added"), notAddedMessage(folderName, QString::fromUtf8(error.what()))};
}

std::optional<FolderDeniedAlert> FolderDeniedAlert::combined(const std::vector<FolderDeniedAlert>& alerts)
{
    if (alerts.empty())
        return std::nullopt;
    // A single alert keeps its own title; with two or more, the individual titles give way to a
    // shared one and only the messages are kept, in order.
    if (alerts.size() == 1)
        return alerts.front();
    QStringList messages;
    for (const auto& alert : alerts)
        messages.append(alert.message);
    return FolderDeniedAlert{QStringLiteral("Folders Not Added"), messages.join(QStringLiteral("\n\n"))};
}

} // namespace pq::sources
