// The Library section of the settings screen: one row per photo source that
// has a Trash, saying where its rejected photos go, and whether a Favorite
// also marks the photo library. Both follow the user-defaults store, so a
// change made elsewhere redraws the rows.
//
// Threads: main thread only.
#pragma once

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

public:
    // The store and the settings must outlive the section; the session is
    // the controller's, read at each call.
    SettingsLibrarySection(platform::DefaultsStore& defaults, ui::Settings& settings,
                           const std::weak_ptr<session::PelloquintSession>& session, QObject* parent = nullptr);
    ~SettingsLibrarySection() override;

    QVariantList destinationRows() const;
    bool writeFavoriteToLibrary() const;
    void setWriteFavoriteToLibrary(bool write);
    QString favoriteSubtitle() const;

    // The screen opens: every row redraws.
    void refresh();

Q_SIGNALS:
    void destinationRowsChanged();
    void writeFavoriteToLibraryChanged();

private:
    ui::Settings& m_settings;
    const std::weak_ptr<session::PelloquintSession>& m_session;
};

} // namespace pq::ui::settings
