// The album steps of the reject-destination setup sheet: the new album named
// on the sheet, and the list of the user's albums to pick an existing one
// from. The sheet's controller owns it and shares with it the name field,
// the validation message and the destination.
//
// Threads: main thread only.
#pragma once

#include <functional>
#include <optional>
#include <vector>

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "sources/contracts/rejectalbum.h"
#include "ui/destinations/rejectalbumlistmodel.h"

namespace pq::ui::destinations {

class RejectDestinationSetupController;

class RejectAlbumStep : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The reject-destination setup controller makes it.")

    // Empty when no album is selected.
    Q_PROPERTY(QString selectedAlbumID READ selectedAlbumID NOTIFY selectedAlbumIDChanged FINAL)
    Q_PROPERTY(bool hasSelectedAlbum READ hasSelectedAlbum NOTIFY selectedAlbumIDChanged FINAL)
    Q_PROPERTY(QAbstractItemModel* albums READ albums CONSTANT FINAL)
    Q_PROPERTY(int albumCount READ albumCount NOTIFY albumsChanged FINAL)
    Q_PROPERTY(bool canUseSelectedAlbum READ hasSelectedAlbum NOTIFY selectedAlbumIDChanged FINAL)
    Q_PROPERTY(bool existingAlbumsEnabled READ existingAlbumsEnabled NOTIFY albumsChanged FINAL)
    Q_PROPERTY(QString albumCountText READ albumCountText NOTIFY albumsChanged FINAL)

public:
    using Entry = pq::destinations::RejectAlbum;
    using AlbumLoader = std::function<std::vector<Entry>()>;

    // Without a loader there are no albums to pick from.
    RejectAlbumStep(RejectDestinationSetupController& sheet, AlbumLoader albumLoader);
    ~RejectAlbumStep() override;

    QString selectedAlbumID() const { return m_selectedAlbumID.value_or(QString()); }
    std::optional<QString> selectedAlbum() const { return m_selectedAlbumID; }
    bool hasSelectedAlbum() const { return m_selectedAlbumID.has_value(); }
    RejectAlbumListModel* albums() const { return m_albums; }
    int albumCount() const { return m_albums->rowCount(); }
    bool existingAlbumsEnabled() const { return albumCount() > 0; }
    QString albumCountText() const;

    Q_INVOKABLE void createNamedAlbum();
    Q_INVOKABLE void selectAlbum(const QString& albumId);
    Q_INVOKABLE void useSelectedAlbum();

    // The sheet appears: the albums are listed and the destination's
    // present album, when listed, is selected.
    void load(const std::optional<QString>& targetID);
    // Back to no albums and none selected.
    void reset();

Q_SIGNALS:
    void selectedAlbumIDChanged();
    void albumsChanged();

private:
    void setSelectedAlbumID(const std::optional<QString>& id);

    RejectDestinationSetupController& m_sheet;
    AlbumLoader m_albumLoader;
    std::optional<QString> m_selectedAlbumID;
    RejectAlbumListModel* m_albums;
};

} // namespace pq::ui::destinations
