/*
 * Moves the sheet between its three steps and saves the recoverable delete itself, while the album
 * and folder steps save the other choices and emit saved() on this object. prepareOnAppear()
 * should run on each showing, since it fills the name field and loads the albums that
 * showExistingAlbums() depends on. The setters for step, name and message signal only on a real
 * change, so repeated calls cost the views nothing. reset() returns the shared fields and both
 * steps to empty.
 */
#include "ui/destinations/rejectdestinationsetupcontroller.h"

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
            // Only the first character of a word changes, the rest keeps its case: "my newALBUM"
            // becomes "My NewALBUM".
            c = c.toUpper();
            wordStart = false;
        }
    }
    return result;
}

// The albums the destination offers, read each time the sheet lists them;
// the destination outlives the sheet.
RejectAlbumStep::AlbumLoader albumsOf(pq::destinations::RejectDestinationControlling& destination)
{
    return [&destination] { return destination.albums(); };
}

} // namespace

// The capabilities are read once here, which is what lets the properties built on them be
// CONSTANT. The two steps receive this object before its constructor has finished, so their
// constructors may store the reference and connect to signals but must not rely on the step
// pointers. Both steps are children of this object and are deleted with it.
RejectDestinationSetupController::RejectDestinationSetupController(pq::destinations::RejectDestinationControlling& destination,
                                                                   FolderChooser& chooser, AlbumLoader albumLoader,
                                                                   QObject* parent)
    : QObject(parent)
    , m_destination(destination)
    , m_capabilities(destination.capabilities())
    , m_albumStep(new RejectAlbumStep(*this, albumLoader ? std::move(albumLoader) : albumsOf(destination)))
    , m_folderStep(new RejectFolderStep(*this, chooser))
{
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

void RejectDestinationSetupController::prepareOnAppear()
{
    const auto target = m_destination.currentTarget();
    // A name already in the field is kept. An empty one takes the title of the current target, or
    // the default title when the target has none.
    if (m_newRelocateTitle.isEmpty())
        setNewRelocateTitle(target.targetTitle.isEmpty() ? m_capabilities.defaultRelocateTitle : target.targetTitle);
    // Albums are loaded for the album picker only, so with a folder picker the album count stays 0
    // and showExistingAlbums() does nothing.
    if (relocatePicker() != Picker::PhotosAlbum)
        return;
    m_albumStep->load(target.targetID);
}

void RejectDestinationSetupController::goBack()
{
    // From the album list, three calls lead to ConfigureRelocate, then to ChooseDestination, then
    // to cancelled(). The last one returns early and leaves the step and the message alone.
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

void RejectDestinationSetupController::showExistingAlbums()
{
    // With no albums the sheet stays on its step instead of opening an empty list.
    if (m_albumStep->albumCount() > 0)
        setStep(Step::PickExistingAlbum);
}

void RejectDestinationSetupController::reset()
{
    setStep(Step::ChooseDestination);
    // The name has to be emptied, or the next prepareOnAppear() would keep it instead of reading
    // the target's title.
    setNewRelocateTitle({});
    m_albumStep->reset();
    setValidationMessage({});
    m_folderStep->reset();
}

void RejectDestinationSetupController::setStep(Step step)
{
    if (step == m_step)
        return;
    m_step = step;
    Q_EMIT stepChanged();
}

void RejectDestinationSetupController::setValidationMessage(const QString& message)
{
    if (message == m_validationMessage)
        return;
    m_validationMessage = message;
    Q_EMIT validationMessageChanged();
}

} // namespace pq::ui::destinations
