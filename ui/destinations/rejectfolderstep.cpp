/*
 * Turns a chosen folder, or a name plus a chosen location, into the destination's relocate folder.
 * Both ways end in useFolder(), which reports a refusal as a message, and the sheet's saved() is
 * emitted only after it succeeds. The two picking coroutines suspend while the chooser is open, so
 * the sheet may be reset in between; each takes a ticket from m_showing first and checks it before
 * it touches any state.
 */
#include "ui/destinations/rejectfolderstep.h"

#include <exception>

#include <QDir>
#include <QFileInfo>

#include "ui/common/folderchooser.h"
#include "ui/destinations/newrejectfolder.h"
#include "ui/destinations/rejectdestinationsetupcontroller.h"

namespace pq::ui::destinations {

namespace {

// What the folder chooser answered, as a standardized path.
QString standardized(const QString& path)
{
    // Makes the path absolute, then resolves "." and ".." and drops a trailing slash by text
    // alone, without following links: "/photos/x/../Rejects/" becomes "/photos/Rejects".
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

} // namespace

RejectFolderStep::RejectFolderStep(RejectDestinationSetupController& sheet, FolderChooser& chooser)
    : QObject(&sheet)
    , m_sheet(sheet)
    , m_chooser(chooser)
{
    // canUseThisFolder() depends on the sheet's name and on the location, so a change of either
    // must re-announce it.
    connect(&sheet, &RejectDestinationSetupController::newRelocateTitleChanged, this,
            &RejectFolderStep::canUseThisFolderChanged);
    connect(this, &RejectFolderStep::parentFolderPathChanged, this, &RejectFolderStep::canUseThisFolderChanged);
}

RejectFolderStep::~RejectFolderStep() = default;

bool RejectFolderStep::canUseThisFolder() const
{
    return m_sheet.canUseNamedTarget() && !m_parentFolderPath.isEmpty();
}

QString RejectFolderStep::locationButtonText() const
{
    return m_parentFolderPath.isEmpty() ? QStringLiteral("Choose Location…") : m_parentFolderPath;
}

QCoro::Task<> RejectFolderStep::pickParentFolder()
{
    m_sheet.setValidationMessage({});
    // Taken before the wait, so that a reset() while the chooser is open invalidates it. A ticket
    // taken afterwards would belong to the new showing and let the old answer through.
    const platform::LatestRequest::Ticket showing = m_showing.current();
    auto choosing =
        m_chooser.chooseFolder(QString::fromUtf8(chooseParentMessage), m_parentFolderPath, QString::fromUtf8(chooseLabel));
    const auto folder = co_await std::move(choosing);
    // An answer without a folder keeps the location chosen earlier.
    if (!showing || !folder)
        co_return;
    setParentFolderPath(standardized(*folder));
}

void RejectFolderStep::createNamedFolder()
{
    m_sheet.setValidationMessage({});
    const QString name = m_sheet.newRelocateTitle().trimmed();
    // The checks run from name to location and stop at the first failure, so one message shows at
    // a time and no folder is made until all of them pass.
    if (name.isEmpty()) {
        m_sheet.setValidationMessage(QStringLiteral("Enter a name for the new folder."));
        return;
    }
    if (!NewRejectFolder::isFolderName(name)) {
        m_sheet.setValidationMessage(NewRejectFolder::notAFolderNameMessage());
        return;
    }
    if (m_parentFolderPath.isEmpty()) {
        m_sheet.setValidationMessage(QStringLiteral("Choose a location for the new folder."));
        return;
    }
    const NewRejectFolder folder = NewRejectFolder::make(m_parentFolderPath, name);
    if (!folder.ok()) {
        m_sheet.setValidationMessage(folder.error);
        return;
    }
    // A folder made here stays even when the destination refuses it.
    if (useFolder(folder.path, name))
        Q_EMIT m_sheet.saved();
}

QCoro::Task<> RejectFolderStep::pickExistingFolder()
{
    m_sheet.setValidationMessage({});
    const platform::LatestRequest::Ticket showing = m_showing.current();
    auto choosing =
        m_chooser.chooseFolder(QString::fromUtf8(chooseExistingMessage), QString(), QString::fromUtf8(chooseLabel));
    const auto folder = co_await std::move(choosing);
    if (!showing || !folder)
        co_return;
    // The trailing slash must be gone before fileName() is asked for the title: "/photos/Rejects"
    // gives "Rejects", while "/photos/Rejects/" would give an empty text.
    const QString path = standardized(*folder);
    if (useFolder(path, QFileInfo(path).fileName()))
        Q_EMIT m_sheet.saved();
}

bool RejectFolderStep::useFolder(const QString& path, const QString& title)
{
    // The destination refuses a folder by throwing, and the exception's text becomes the message.
    // Caught here, it does not escape into the callers, two of which are invoked from the views.
    try {
        m_sheet.m_destination.setRelocateFolder(path, title);
        return true;
    } catch (const std::exception& error) {
        m_sheet.setValidationMessage(QString::fromUtf8(error.what()));
        return false;
    }
}

void RejectFolderStep::reset()
{
    // Without this, a chooser still open could fill in the location again after it is cleared
    // below.
    m_showing.drop();
    setParentFolderPath({});
}

void RejectFolderStep::setParentFolderPath(const QString& path)
{
    if (path == m_parentFolderPath)
        return;
    m_parentFolderPath = path;
    Q_EMIT parentFolderPathChanged();
}

} // namespace pq::ui::destinations
