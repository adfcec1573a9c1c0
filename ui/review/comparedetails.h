// What the compare screen shows around the focused photo so the user can
// tell where the stack stands and which photo this is: the header summary
// and position chip, the photo's date and file name, where it was taken,
// whether that time and place are shown (a choice carried from stack to
// stack for the rest of the run), and the two ways out of the application
// with the photo: the image editor for a library photo, the file manager
// for a folder photo. Failures of those land in the compare model's status
// line, never in an alert.
//
// One per compare screen, owned by its controller and made with the
// screen's compare model; the place names, the desktop and the editing
// service are the application's own unless given.
//
// Threads: main thread only.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <QLocale>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimeZone>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include "kit/reviewplan.h"
#include "sources/contracts/dedupasset.h"
#include "ui/review/positionchip.h"

namespace pq::platform {
class DesktopServices;
class NotificationCenter;
}

namespace pq::sources {
class AssetEditingService;
}

namespace pq::session {
class PlaceNameFront;
}

namespace pq::ui::review {

class RegionNameTable;
class StackCompareModel;

// What the details stand on outside the screen.
struct CompareDetailsServices {
    // Only read, never asked; none: no names from the cache.
    session::PlaceNameFront* placeNames = nullptr;
    // Shortens countries to their codes where asked (the screen shows them
    // as given); none: countries stay as given.
    const RegionNameTable* regionNames = nullptr;
    // Shows a folder photo's file; none: it is not shown.
    platform::DesktopServices* desktop = nullptr;
    // Opens a library photo for editing; none: it is not opened.
    sources::AssetEditingService* editing = nullptr;
    // Where an edit's new content is announced; none: not heard.
    platform::NotificationCenter* centre = nullptr;
    // The user's locale and time zone when none.
    std::optional<QLocale> locale;
    std::optional<QTimeZone> timeZone;
};

class CompareDetails : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The details of a compare screen are made by its controller.")

    // "Burst · 6 photos · photo 2 of 4 undecided": the position control's
    // accessible name.
    Q_PROPERTY(QString headerTitle READ headerTitle NOTIFY positionChanged FINAL)
    Q_PROPERTY(bool positionShowsDots READ positionShowsDots NOTIFY positionChanged FINAL)
    // [{uri, focused}] while the dots show.
    Q_PROPERTY(QVariantList positionDots READ positionDots NOTIFY positionChanged FINAL)
    // "%1 of %2" once there are too many photos for dots.
    Q_PROPERTY(QString positionText READ positionText NOTIFY positionChanged FINAL)

    // The focused photo's date and file name; empty when it has neither.
    Q_PROPERTY(QString detailLine READ detailLine NOTIFY focusedDetailsChanged FINAL)
    Q_PROPERTY(QString detailAccessibleName READ detailAccessibleName NOTIFY focusedDetailsChanged FINAL)
    // Where it was taken, as shown (the country shortened when dates are
    // compact); empty when unknown.
    Q_PROPERTY(QString locationLine READ shownLocationLine NOTIFY focusedDetailsChanged FINAL)
    Q_PROPERTY(QString locationAccessibleName READ locationAccessibleName NOTIFY focusedDetailsChanged FINAL)
    Q_PROPERTY(bool usesCompactDates READ usesCompactDates CONSTANT FINAL)
    Q_PROPERTY(bool metadataVisible READ metadataVisible NOTIFY metadataVisibleChanged FINAL)

    // The focused photo can go to the image editor (a library photo) or be
    // shown in the file manager (a folder photo).
    Q_PROPERTY(bool canEdit READ canEdit NOTIFY focusedDetailsChanged FINAL)
    Q_PROPERTY(bool canReveal READ canReveal NOTIFY focusedDetailsChanged FINAL)

public:
    static inline const QString editFailedText = QStringLiteral("Can't open this photo for editing");
    static inline const QString revealFailedText = QStringLiteral("Can't locate this photo's file");

    using Services = CompareDetailsServices;

    // `model` must outlive the details.
    explicit CompareDetails(StackCompareModel& model, Services services = {}, QObject* parent = nullptr);
    ~CompareDetails() override;

    // ---- Where the stack stands.
    // Rated against the model's stack: `focusedPosition` among `undecided`.
    static QString headerTitle(kit::DuplicateStackKind kind, int memberCount, int undecidedCount,
                               std::optional<int> focusedPosition);
    QString headerTitle() const;
    PositionChip positionChip() const;

    // ---- The photo.
    // Date (after 1970) and, for a folder photo, file name, joined by " · ";
    // none when neither is known. `compact` absent: usesCompactDates().
    std::optional<QString> photoDetailLine(const sources::DedupAsset& asset,
                                           std::optional<bool> compact = std::nullopt) const;
    // The desktop has no compact size classes.
    bool usesCompactDates() const { return false; }
    // The photo's own city and country, else the cached name of its
    // position's cell, else "Screenshots" for a screenshot; none otherwise.
    // `shorten` reduces the country to its region code where one is known.
    std::optional<QString> locationLine(const sources::DedupAsset& asset, bool shorten) const;

    // ---- Showing the time and place.
    bool metadataVisible() const { return m_metadataVisible; }
    // Flips the choice and remembers it for the next screen.
    Q_INVOKABLE void toggleMetadata();
    // The last choice made in this run; false at start.
    static bool lastMetadataVisible();
    static void setLastMetadataVisible(bool visible);

    // ---- Leaving with the photo.
    bool canEdit() const;
    bool canReveal() const;
    // The focused library photo in the user's image editor; nothing for a
    // folder photo.
    Q_INVOKABLE void openInEditor();
    // The focused folder photo's file selected in the file manager.
    Q_INVOKABLE void revealInFileManager();
    // Whether the file of the stack's photo with this uri is gone (moved or
    // deleted outside the application): a picture that cannot be read then
    // says so, rather than calling the file damaged. False for a photo of
    // the photo library and for a file that is still there.
    Q_INVOKABLE bool isFileGone(const QString& uri) const;

    // For QML.
    bool positionShowsDots() const;
    QVariantList positionDots() const;
    QString positionText() const;
    QString detailLine() const;
    QString detailAccessibleName() const;
    QString shownLocationLine() const;
    QString locationAccessibleName() const;

Q_SIGNALS:
    void positionChanged();
    void focusedDetailsChanged();
    void metadataVisibleChanged();

private:
    session::PlaceNameFront* placeNames() const;
    std::optional<std::string> placeLineOf(const std::optional<std::string>& city,
                                           const std::optional<std::string>& country, bool shorten) const;
    void setStatus(const QString& text);

    StackCompareModel& m_model;
    Services m_services;
    bool m_metadataVisible;
    // Connected to the cache's new names on first use of the cache.
    mutable QPointer<session::PlaceNameFront> m_watchedPlaceNames;
};

} // namespace pq::ui::review
