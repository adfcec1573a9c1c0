#include "ui/destinations/rejectdestinationsetupcontroller.h"

#include <exception>

#include <QDir>
#include <QFileInfo>
#include <QPointer>

#include "ui/common/folderchooser.h"
#include "ui/destinations/newrejectfolder.h"

namespace pq::ui::destinations {

using pq::destinations::RejectDestinationKind;
using pq::destinations::RelocatePickerKind;

namespace {

// "album" → "Album"; every word capitalised.
QString capitalizedWords(const QString& text)
{
    QString result = text;
    bool wordStart = true;
    for (QChar& c : result) {
        if (c.isSpace()) {
            wordStart = true;
        } else if (wordStart) {
            c = c.toUpper();
            wordStart = false;
        }
    }
    return result;
}

// What the folder chooser answered, as a standardized path.
QString standardized(const QString& path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

} // namespace

RejectDestinationSetupController::RejectDestinationSetupController(pq::destinations::RejectDestinationControlling& destination,
                                                                   FolderChooser& chooser, AlbumLoader albumLoader,
                                                                   QObject* parent)
    : QObject(parent)
    , m_destination(destination)
    , m_chooser(chooser)
    , m_albumLoader(std::move(albumLoader))
    , m_capabilities(destination.capabilities())
    , m_albums(new RejectAlbumListModel(this))
{
    if (!m_albumLoader)
        m_albumLoader = [] { return pq::destinations::RejectAlbumCatalog::loadEntries(); };
    connect(this, &RejectDestinationSetupController::newRelocateTitleChanged, this,
            &RejectDestinationSetupController::canUseThisFolderChanged);
    connect(this, &RejectDestinationSetupController::parentFolderPathChanged, this,
            &RejectDestinationSetupController::canUseThisFolderChanged);
}

RejectDestinationSetupController::~RejectDestinationSetupController() = default;

RejectDestinationSetupController::Picker RejectDestinationSetupController::relocatePicker() const
{
    return m_capabilities.relocatePicker == RelocatePickerKind::photosAlbum ? Picker::PhotosAlbum : Picker::LocalFolder;
}

void RejectDestinationSetupController::setNewRelocateTitle(const QString& title)
{
    if (title == m_newRelocateTitle)
        return;
    m_newRelocateTitle = title;
    Q_EMIT newRelocateTitleChanged();
}

QString RejectDestinationSetupController::navigationTitle() const
{
    switch (m_step) {
    case Step::ChooseDestination:
        return QStringLiteral("Rejected Photos");
    case Step::ConfigureRelocate:
        return capitalizedWords(m_capabilities.relocateNoun);
    case Step::PickExistingAlbum:
        return QStringLiteral("Choose Album");
    }
    return {};
}

QString RejectDestinationSetupController::toolbarLabel() const
{
    return m_step == Step::ChooseDestination ? QStringLiteral("Not Now") : QStringLiteral("Back");
}

QString RejectDestinationSetupController::relocateCardSymbol() const
{
    return relocatePicker() == Picker::LocalFolder ? QStringLiteral("folder.badge.plus")
                                                   : QStringLiteral("rectangle.stack.badge.plus");
}

bool RejectDestinationSetupController::canUseNamedTarget() const
{
    return !m_newRelocateTitle.trimmed().isEmpty();
}

bool RejectDestinationSetupController::canUseThisFolder() const
{
    return canUseNamedTarget() && !m_parentFolderPath.isEmpty();
}

QString RejectDestinationSetupController::albumCountText() const
{
    // Plural also for one album, as the sheet has always said.
    if (albumCount() > 0)
        return QStringLiteral("%1 albums available").arg(albumCount());
    return QStringLiteral("No user albums yet — create one above.");
}

QString RejectDestinationSetupController::locationButtonText() const
{
    return m_parentFolderPath.isEmpty() ? QStringLiteral("Choose Location…") : m_parentFolderPath;
}

void RejectDestinationSetupController::prepareOnAppear()
{
    const auto target = m_destination.currentTarget();
    if (m_newRelocateTitle.isEmpty())
        setNewRelocateTitle(target.targetTitle.isEmpty() ? m_capabilities.defaultRelocateTitle : target.targetTitle);
    if (relocatePicker() != Picker::PhotosAlbum)
        return;
    m_albums->setEntries(m_albumLoader());
    Q_EMIT albumsChanged();
    if (target.targetID && m_albums->find(*target.targetID))
        setSelectedAlbumID(target.targetID);
}

void RejectDestinationSetupController::goBack()
{
    switch (m_step) {
    case Step::ChooseDestination:
        Q_EMIT cancelled();
        return;
    case Step::ConfigureRelocate:
        setStep(Step::ChooseDestination);
        break;
    case Step::PickExistingAlbum:
        setStep(Step::ConfigureRelocate);
        break;
    }
    setValidationMessage({});
}

void RejectDestinationSetupController::chooseRecoverableDelete()
{
    m_destination.save(RejectDestinationKind::recoverableDelete, std::nullopt, std::nullopt);
    Q_EMIT saved();
}

void RejectDestinationSetupController::beginRelocate()
{
    setStep(Step::ConfigureRelocate);
}

void RejectDestinationSetupController::createNamedAlbum()
{
    setValidationMessage({});
    const QString name = m_newRelocateTitle.trimmed();
    if (name.isEmpty()) {
        setValidationMessage(QStringLiteral("Enter a name for the new album."));
        return;
    }
    // The destination finds or makes the album by this title when it commits.
    m_destination.save(RejectDestinationKind::relocate, std::nullopt, name);
    Q_EMIT saved();
}

void RejectDestinationSetupController::showExistingAlbums()
{
    if (albumCount() > 0)
        setStep(Step::PickExistingAlbum);
}

void RejectDestinationSetupController::selectAlbum(const QString& albumId)
{
    setSelectedAlbumID(albumId);
}

void RejectDestinationSetupController::useSelectedAlbum()
{
    setValidationMessage({});
    const Entry* entry = m_selectedAlbumID && !m_selectedAlbumID->isEmpty() ? m_albums->find(*m_selectedAlbumID) : nullptr;
    if (!entry) {
        setValidationMessage(QStringLiteral("Select an album."));
        return;
    }
    m_destination.save(RejectDestinationKind::relocate, entry->id, entry->title);
    Q_EMIT saved();
}

QCoro::Task<> RejectDestinationSetupController::pickParentFolder()
{
    setValidationMessage({});
    const QPointer<RejectDestinationSetupController> self(this);
    const int generation = m_generation;
    const auto folder = co_await m_chooser.chooseFolder(QString::fromUtf8(chooseParentMessage), m_parentFolderPath,
                                                        QString::fromUtf8(chooseLabel));
    if (!self || generation != m_generation || !folder)
        co_return;
    setParentFolderPath(standardized(*folder));
}

void RejectDestinationSetupController::createNamedFolder()
{
    setValidationMessage({});
    const QString name = m_newRelocateTitle.trimmed();
    if (name.isEmpty()) {
        setValidationMessage(QStringLiteral("Enter a name for the new folder."));
        return;
    }
    if (!NewRejectFolder::isFolderName(name)) {
        setValidationMessage(NewRejectFolder::notAFolderNameMessage());
        return;
    }
    if (m_parentFolderPath.isEmpty()) {
        setValidationMessage(QStringLiteral("Choose a location for the new folder."));
        return;
    }
    const NewRejectFolder folder = NewRejectFolder::make(m_parentFolderPath, name);
    if (!folder.ok()) {
        setValidationMessage(folder.error);
        return;
    }
    // A folder made here stays even when the destination refuses it.
    if (useFolder(folder.path, name))
        Q_EMIT saved();
}

QCoro::Task<> RejectDestinationSetupController::pickExistingFolder()
{
    setValidationMessage({});
    const QPointer<RejectDestinationSetupController> self(this);
    const int generation = m_generation;
    const auto folder =
        co_await m_chooser.chooseFolder(QString::fromUtf8(chooseExistingMessage), QString(), QString::fromUtf8(chooseLabel));
    if (!self || generation != m_generation || !folder)
        co_return;
    const QString path = standardized(*folder);
    if (useFolder(path, QFileInfo(path).fileName()))
        Q_EMIT saved();
}

bool RejectDestinationSetupController::useFolder(const QString& path, const QString& title)
{
    try {
        m_destination.setRelocateFolder(path, title);
        return true;
    } catch (const std::exception& error) {
        setValidationMessage(QString::fromUtf8(error.what()));
        return false;
    }
}

void RejectDestinationSetupController::reset()
{
    ++m_generation;
    setStep(Step::ChooseDestination);
    setNewRelocateTitle({});
    setSelectedAlbumID(std::nullopt);
    if (albumCount() > 0) {
        m_albums->setEntries({});
        Q_EMIT albumsChanged();
    }
    setValidationMessage({});
    setParentFolderPath({});
}

void RejectDestinationSetupController::setStep(Step step)
{
    if (step == m_step)
        return;
    m_step = step;
    Q_EMIT stepChanged();
}

void RejectDestinationSetupController::setSelectedAlbumID(const std::optional<QString>& id)
{
    if (id == m_selectedAlbumID)
        return;
    m_selectedAlbumID = id;
    m_albums->setSelectedId(id);
    Q_EMIT selectedAlbumIDChanged();
}

void RejectDestinationSetupController::setValidationMessage(const QString& message)
{
    if (message == m_validationMessage)
        return;
    m_validationMessage = message;
    Q_EMIT validationMessageChanged();
}

void RejectDestinationSetupController::setParentFolderPath(const QString& path)
{
    if (path == m_parentFolderPath)
        return;
    m_parentFolderPath = path;
    Q_EMIT parentFolderPathChanged();
}

} // namespace pq::ui::destinations
