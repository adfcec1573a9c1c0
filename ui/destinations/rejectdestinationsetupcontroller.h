// The step machine of the sheet that asks where one photo source's rejected
// photos go: a choice between the recoverable delete (Trash, Recently
// Deleted) and putting them aside (a new or existing folder, a new or
// existing album), saved through the source's reject destination.
//
// A presenter makes one for the source's destination and shows it in a
// RejectDestinationSetupView. The sheet never closes itself: it reports
// saved() once a choice is stored and cancelled() when the user declines on
// the first step, and the presenter closes it. reset() (the view calls it
// when it closes) forgets everything, so the next showing starts afresh.
//
// The album steps and the folder step are objects of their own, albumStep
// and folderStep; this one moves between the steps and holds what they
// share: the name field and the validation message. Every failure is a
// message in validationMessage on the same step.
//
// Threads: main thread only.
#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "sources/contracts/rejectdestinationcontrolling.h"
#include "ui/destinations/rejectalbumstep.h"
#include "ui/destinations/rejectfolderstep.h"

namespace pq::ui {
class FolderChooser;
} // namespace pq::ui

namespace pq::ui::destinations {

class RejectDestinationSetupController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("A presenter makes it for one photo source's reject destination.")

    Q_PROPERTY(Step step READ step NOTIFY stepChanged FINAL)
    Q_PROPERTY(Picker relocatePicker READ relocatePicker CONSTANT FINAL)
    Q_PROPERTY(QString newRelocateTitle READ newRelocateTitle WRITE setNewRelocateTitle NOTIFY newRelocateTitleChanged FINAL)
    // Empty when there is nothing to say.
    Q_PROPERTY(QString validationMessage READ validationMessage NOTIFY validationMessageChanged FINAL)
    Q_PROPERTY(pq::ui::destinations::RejectAlbumStep* albumStep READ albumStep CONSTANT FINAL)
    Q_PROPERTY(pq::ui::destinations::RejectFolderStep* folderStep READ folderStep CONSTANT FINAL)

    // What the views show and enable.
    Q_PROPERTY(QString navigationTitle READ navigationTitle NOTIFY stepChanged FINAL)
    Q_PROPERTY(QString toolbarLabel READ toolbarLabel NOTIFY stepChanged FINAL)
    Q_PROPERTY(QString recoverableDeleteCardTitle READ recoverableDeleteCardTitle CONSTANT FINAL)
    Q_PROPERTY(QString recoverableDeleteCardDetail READ recoverableDeleteCardDetail CONSTANT FINAL)
    Q_PROPERTY(QString relocateCardTitle READ relocateCardTitle CONSTANT FINAL)
    Q_PROPERTY(QString relocateCardDetail READ relocateCardDetail CONSTANT FINAL)
    Q_PROPERTY(QString relocateCardSymbol READ relocateCardSymbol CONSTANT FINAL)
    Q_PROPERTY(QString defaultRelocateTitle READ defaultRelocateTitle CONSTANT FINAL)
    Q_PROPERTY(bool canUseThisAlbum READ canUseNamedTarget NOTIFY newRelocateTitleChanged FINAL)

public:
    enum class Step { ChooseDestination, ConfigureRelocate, PickExistingAlbum };
    Q_ENUM(Step)
    enum class Picker { PhotosAlbum, LocalFolder };
    Q_ENUM(Picker)

    using Entry = RejectAlbumStep::Entry;
    using AlbumLoader = RejectAlbumStep::AlbumLoader;

    // The destination and the chooser must outlive the controller. Without
    // a loader the albums are the destination's own (albums()): those of the
    // photo library for a photo-library destination, none for another.
    RejectDestinationSetupController(pq::destinations::RejectDestinationControlling& destination, FolderChooser& chooser,
                                     AlbumLoader albumLoader = {}, QObject* parent = nullptr);
    ~RejectDestinationSetupController() override;

    Step step() const { return m_step; }
    Picker relocatePicker() const;
    QString newRelocateTitle() const { return m_newRelocateTitle; }
    void setNewRelocateTitle(const QString& title);
    QString validationMessage() const { return m_validationMessage; }
    RejectAlbumStep* albumStep() const { return m_albumStep; }
    RejectFolderStep* folderStep() const { return m_folderStep; }

    QString navigationTitle() const;
    QString toolbarLabel() const;
    QString recoverableDeleteCardTitle() const { return m_capabilities.recoverableDeleteCardTitle; }
    QString recoverableDeleteCardDetail() const { return m_capabilities.recoverableDeleteCardDetail; }
    QString relocateCardTitle() const { return m_capabilities.relocateCardTitle; }
    QString relocateCardDetail() const { return m_capabilities.relocateCardDetail; }
    QString relocateCardSymbol() const;
    QString defaultRelocateTitle() const { return m_capabilities.defaultRelocateTitle; }
    bool canUseNamedTarget() const;

    // The sheet's actions.
    Q_INVOKABLE void prepareOnAppear();
    Q_INVOKABLE void goBack();
    Q_INVOKABLE void chooseRecoverableDelete();
    Q_INVOKABLE void beginRelocate();
    Q_INVOKABLE void showExistingAlbums();
    // Back to the state of a sheet never shown.
    Q_INVOKABLE void reset();

Q_SIGNALS:
    void saved();
    void cancelled();

    void stepChanged();
    void newRelocateTitleChanged();
    void validationMessageChanged();

private:
    // The steps save through the destination and show their failures here.
    friend class RejectAlbumStep;
    friend class RejectFolderStep;

    void setStep(Step step);
    void setValidationMessage(const QString& message);

    pq::destinations::RejectDestinationControlling& m_destination;
    pq::destinations::RejectDestinationCapabilities m_capabilities;

    Step m_step = Step::ChooseDestination;
    QString m_newRelocateTitle;
    QString m_validationMessage;
    RejectAlbumStep* m_albumStep;
    RejectFolderStep* m_folderStep;
};

} // namespace pq::ui::destinations
