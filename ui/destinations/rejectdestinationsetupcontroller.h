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
// Every failure is a message in validationMessage on the same step. Folder
// choosing awaits the FolderChooser; nothing here blocks. A chooser answer
// that arrives after reset() is dropped.
//
// Threads: main thread only.
#pragma once

#include <functional>
#include <optional>
#include <vector>

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

#include "destinations/photos/rejectalbumcatalog.h"
#include "sources/contracts/rejectdestinationcontrolling.h"
#include "ui/destinations/rejectalbumlistmodel.h"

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
    // Empty when no album is selected.
    Q_PROPERTY(QString selectedAlbumID READ selectedAlbumID NOTIFY selectedAlbumIDChanged FINAL)
    Q_PROPERTY(bool hasSelectedAlbum READ hasSelectedAlbum NOTIFY selectedAlbumIDChanged FINAL)
    Q_PROPERTY(QAbstractItemModel* albums READ albums CONSTANT FINAL)
    Q_PROPERTY(int albumCount READ albumCount NOTIFY albumsChanged FINAL)
    // Empty when there is nothing to say.
    Q_PROPERTY(QString validationMessage READ validationMessage NOTIFY validationMessageChanged FINAL)
    Q_PROPERTY(QString parentFolderPath READ parentFolderPath NOTIFY parentFolderPathChanged FINAL)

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
    Q_PROPERTY(bool canUseThisFolder READ canUseThisFolder NOTIFY canUseThisFolderChanged FINAL)
    Q_PROPERTY(bool canUseSelectedAlbum READ hasSelectedAlbum NOTIFY selectedAlbumIDChanged FINAL)
    Q_PROPERTY(bool existingAlbumsEnabled READ existingAlbumsEnabled NOTIFY albumsChanged FINAL)
    Q_PROPERTY(QString albumCountText READ albumCountText NOTIFY albumsChanged FINAL)
    Q_PROPERTY(QString locationButtonText READ locationButtonText NOTIFY parentFolderPathChanged FINAL)

public:
    enum class Step { ChooseDestination, ConfigureRelocate, PickExistingAlbum };
    Q_ENUM(Step)
    enum class Picker { PhotosAlbum, LocalFolder };
    Q_ENUM(Picker)

    using Entry = pq::destinations::RejectAlbumCatalog::Entry;
    using AlbumLoader = std::function<std::vector<Entry>()>;

    // The destination and the chooser must outlive the controller. Without
    // a loader the albums come from the photo library's catalog.
    RejectDestinationSetupController(pq::destinations::RejectDestinationControlling& destination, FolderChooser& chooser,
                                     AlbumLoader albumLoader = {}, QObject* parent = nullptr);
    ~RejectDestinationSetupController() override;

    static constexpr const char* chooseParentMessage = "Choose where to create the reject folder.";
    static constexpr const char* chooseExistingMessage = "Choose the folder rejected photos should move to.";
    static constexpr const char* chooseLabel = "Choose";

    Step step() const { return m_step; }
    Picker relocatePicker() const;
    QString newRelocateTitle() const { return m_newRelocateTitle; }
    void setNewRelocateTitle(const QString& title);
    QString selectedAlbumID() const { return m_selectedAlbumID.value_or(QString()); }
    std::optional<QString> selectedAlbum() const { return m_selectedAlbumID; }
    bool hasSelectedAlbum() const { return m_selectedAlbumID.has_value(); }
    RejectAlbumListModel* albums() const { return m_albums; }
    int albumCount() const { return m_albums->rowCount(); }
    QString validationMessage() const { return m_validationMessage; }
    QString parentFolderPath() const { return m_parentFolderPath; }

    QString navigationTitle() const;
    QString toolbarLabel() const;
    QString recoverableDeleteCardTitle() const { return m_capabilities.recoverableDeleteCardTitle; }
    QString recoverableDeleteCardDetail() const { return m_capabilities.recoverableDeleteCardDetail; }
    QString relocateCardTitle() const { return m_capabilities.relocateCardTitle; }
    QString relocateCardDetail() const { return m_capabilities.relocateCardDetail; }
    QString relocateCardSymbol() const;
    QString defaultRelocateTitle() const { return m_capabilities.defaultRelocateTitle; }
    bool canUseNamedTarget() const;
    bool canUseThisFolder() const;
    bool existingAlbumsEnabled() const { return albumCount() > 0; }
    QString albumCountText() const;
    QString locationButtonText() const;

    // The sheet's actions.
    Q_INVOKABLE void prepareOnAppear();
    Q_INVOKABLE void goBack();
    Q_INVOKABLE void chooseRecoverableDelete();
    Q_INVOKABLE void beginRelocate();
    Q_INVOKABLE void createNamedAlbum();
    Q_INVOKABLE void showExistingAlbums();
    Q_INVOKABLE void selectAlbum(const QString& albumId);
    Q_INVOKABLE void useSelectedAlbum();
    Q_INVOKABLE void chooseParentFolder() { pickParentFolder(); }
    Q_INVOKABLE void createNamedFolder();
    Q_INVOKABLE void chooseExistingFolder() { pickExistingFolder(); }
    // Back to the state of a sheet never shown.
    Q_INVOKABLE void reset();

    // The two folder actions as tasks, for callers that wait for the answer.
    QCoro::Task<> pickParentFolder();
    QCoro::Task<> pickExistingFolder();

Q_SIGNALS:
    void saved();
    void cancelled();

    void stepChanged();
    void newRelocateTitleChanged();
    void selectedAlbumIDChanged();
    void albumsChanged();
    void validationMessageChanged();
    void parentFolderPathChanged();
    void canUseThisFolderChanged();

private:
    void setStep(Step step);
    void setSelectedAlbumID(const std::optional<QString>& id);
    void setValidationMessage(const QString& message);
    void setParentFolderPath(const QString& path);
    // Hands the folder to the destination; false with the message shown when
    // it refuses.
    bool useFolder(const QString& path, const QString& title);

    pq::destinations::RejectDestinationControlling& m_destination;
    FolderChooser& m_chooser;
    AlbumLoader m_albumLoader;
    pq::destinations::RejectDestinationCapabilities m_capabilities;

    Step m_step = Step::ChooseDestination;
    QString m_newRelocateTitle;
    std::optional<QString> m_selectedAlbumID;
    RejectAlbumListModel* m_albums;
    QString m_validationMessage;
    QString m_parentFolderPath;
    // Counts resets, so that a chooser answer for an earlier showing is
    // dropped.
    int m_generation = 0;
};

} // namespace pq::ui::destinations
