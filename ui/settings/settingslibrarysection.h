// The Library section of the settings screen: one row per photo source that
// has a Trash, saying where its rejected photos go, and whether a Favorite
// also marks the photo library. Both follow the user-defaults store, so a
// change made elsewhere redraws the rows. While the photo library cannot be
// read, a row leads to its access step (over the folders shown, which stay),
// and what only the library can do (the Favorite switch) is not offered.
//
// Threads: main thread only.
#pragma once

#include <functional>
#include <memory>

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace pq::platform {
class DefaultsStore;
} // namespace pq::platform

namespace pq::session {
class PelloquintSession;
}

namespace pq::sources {
class PhotoSource;
}

namespace pq::ui {
class Settings;
}

namespace pq::ui::settings {

class SettingsLibrarySection : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The settings screen's controller makes it.")

    // One row per source that has a Trash, as maps of sourceId, title,
    // symbol, subtitle and accessibleName.
    Q_PROPERTY(QVariantList destinationRows READ destinationRows NOTIFY destinationRowsChanged FINAL)
    Q_PROPERTY(bool writeFavoriteToLibrary READ writeFavoriteToLibrary WRITE setWriteFavoriteToLibrary NOTIFY
                   writeFavoriteToLibraryChanged FINAL)
    Q_PROPERTY(QString favoriteSubtitle READ favoriteSubtitle NOTIFY writeFavoriteToLibraryChanged FINAL)
    // The photo library's access row: shown while the library cannot be
    // read and its access step can be opened.
    Q_PROPERTY(bool showsPhotoAccess READ showsPhotoAccess NOTIFY photoAccessChanged FINAL)
    Q_PROPERTY(QString photoAccessSubtitle READ photoAccessSubtitle NOTIFY photoAccessChanged FINAL)
    // The photo library is read: one of the photo sources in use.
    Q_PROPERTY(bool libraryInUse READ libraryInUse NOTIFY photoAccessChanged FINAL)
    // Under the section: what its rows do.
    Q_PROPERTY(QString footer READ footer NOTIFY photoAccessChanged FINAL)

public:
    // The store and the settings must outlive the section; the session is
    // the controller's, read at each call.
    // `openPhotoAccess` shows the library's access step; none: no access row.
    SettingsLibrarySection(platform::DefaultsStore& defaults, ui::Settings& settings,
                           const std::weak_ptr<session::PelloquintSession>& session,
                           std::function<void()> openPhotoAccess = {}, QObject* parent = nullptr);
    ~SettingsLibrarySection() override;

    QVariantList destinationRows() const;
    bool writeFavoriteToLibrary() const;
    void setWriteFavoriteToLibrary(bool write);
    QString favoriteSubtitle() const;
    bool showsPhotoAccess() const;
    QString photoAccessSubtitle() const;
    bool libraryInUse() const;
    QString footer() const;
    // The access row: the library's access step over the window.
    Q_INVOKABLE void openPhotoAccess();

    // The screen opens: every row redraws, and the access row follows the
    // library of the session in use.
    void refresh();

Q_SIGNALS:
    void destinationRowsChanged();
    void writeFavoriteToLibraryChanged();
    void photoAccessChanged();

private:
    sources::PhotoSource* photoLibrary() const;

    ui::Settings& m_settings;
    const std::weak_ptr<session::PelloquintSession>& m_session;
    std::function<void()> m_openPhotoAccess;
    QMetaObject::Connection m_accessConnection;
};

} // namespace pq::ui::settings
