/*
 * Turns the compare model's state into the texts and actions around the focused photo. The getters
 * read the model and its rail anew on each call and keep no result; two signals, one for the
 * position in the stack and one for the focused photo, tell QML when to read again. The
 * constructor joins those signals to the model, the rail, the announcements of edits and the place
 * name cache. The choice to show time and place lives in the object and in a file-wide flag, which
 * seeds the next object.
 */
#include "ui/review/comparedetails.h"

#include <memory>

#include <QDateTime>
#include <QVariantMap>
#include <QtDebug>

#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include "kit/browsergrouping.h"
#include "kit/placename.h"
#include "session/placenamefront.h"
#include "platform/core/notificationcenter.h"
#include "platform/desktop/desktopservices.h"
#include "sources/contracts/asseteditingservice.h"
#include "sources/contracts/filereference.h"
#include "sources/contracts/folderdedupasset.h"
#include "sources/contracts/photosdedupasset.h"
#include "ui/review/placeline.h"
#include "ui/review/stackcomparemodel.h"

namespace pq::ui::review {

namespace {

// In memory only: a new run starts with the time and place hidden.
bool s_lastMetadataVisible = false;

QString kindWord(kit::DuplicateStackKind kind, int memberCount)
{
    switch (kind) {
    case kit::DuplicateStackKind::burstIdentifier:
        return QStringLiteral("Burst");
    // A near-duplicate stack with a single member is named like a lone photo.
    case kit::DuplicateStackKind::nearDuplicate:
        return memberCount > 1 ? QStringLiteral("Duplicate Stack") : QStringLiteral("Photo");
    case kit::DuplicateStackKind::singleton:
        return QStringLiteral("Photo");
    case kit::DuplicateStackKind::isolatedEvent:
        return QStringLiteral("Group");
    }
    // Reached only by a value outside the enumerators; the switch has no default case, so a
    // compiler can warn when a new kind is not handled.
    return QStringLiteral("Photo");
}

// The date in the locale's abbreviated (or numeric) date style and its
// standard time style, in the given time zone.
QString formatCaptureDate(double secondsSince1970, bool compact, const QLocale& locale, const QTimeZone& zone)
{
    const icu::Locale icuLocale(locale.name().toUtf8().constData());
    std::unique_ptr<icu::DateFormat> format(icu::DateFormat::createDateTimeInstance(
        compact ? icu::DateFormat::kShort : icu::DateFormat::kMedium, icu::DateFormat::kMedium, icuLocale));
    // ICU may return no format for the locale; Qt's short format then stands in, whatever
    // `compact` says.
    if (!format)
        return locale.toString(QDateTime::fromSecsSinceEpoch(qint64(secondsSince1970), zone), QLocale::ShortFormat);
    const QByteArray zoneId = zone.id();
    format->adoptTimeZone(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(zoneId.constData())));
    icu::UnicodeString text;
    // ICU counts dates in milliseconds since 1970, hence the factor: 1.5 seconds becomes 1500.
    format->format(secondsSince1970 * 1000.0, text);
    // Both sides hold UTF-16 units, so the buffer can be read as QChar. The length is passed
    // because the buffer need not end in a null; QString copies the text before `text` goes away.
    return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

// None stays none rather than becoming an empty string, so the caller can still tell the two
// apart. The bytes are read as UTF-8.
std::optional<QString> toQString(const std::optional<std::string>& text)
{
    if (!text)
        return std::nullopt;
    return QString::fromStdString(*text);
}

} // namespace

CompareDetails::CompareDetails(StackCompareModel& model, Services services, QObject* parent)
    : QObject(parent)
    , m_model(model)
    , m_services(std::move(services))
    , m_metadataVisible(s_lastMetadataVisible)
{
    const StackCompareRail* rail = m_model.rail();
    // The position depends on the undecided photos in the rail and on the index of the focus, so a
    // change of either has to announce it.
    for (auto signal : {&StackCompareRail::railMembersChanged, &StackCompareRail::focusIndexChanged,
                        &StackCompareRail::focusedMemberChanged})
        connect(rail, signal, this, &CompareDetails::positionChanged);
    // The header also counts the whole stack, and a new set of members can change what is known of
    // the focused photo; membersChanged therefore drives both signals.
    connect(&m_model, &StackCompareModel::membersChanged, this, &CompareDetails::positionChanged);
    connect(rail, &StackCompareRail::focusedMemberChanged, this, &CompareDetails::focusedDetailsChanged);
    connect(&m_model, &StackCompareModel::membersChanged, this, &CompareDetails::focusedDetailsChanged);
    // An edit in the image editor may bring a new date.
    if (m_services.centre)
        m_services.centre->observe(
            sources::AssetEditingService::assetContentDidChange, this, [this](const QVariantMap& payload) {
                // Edits of other photos are ignored, since the lines describe the focused one
                // alone.
                if (payload.value(QStringLiteral("assetUri")).toString() == m_model.rail()->focusedMemberURI())
                    Q_EMIT focusedDetailsChanged();
            });
    // Called for its side effect: it connects to the cache now, so names that arrive before the
    // first read of the location line are announced too.
    if (m_services.placeNames)
        placeNames();
}

CompareDetails::~CompareDetails() = default;

// ---- Where the stack stands.

QString CompareDetails::headerTitle(kit::DuplicateStackKind kind, int memberCount, int undecidedCount,
                                    std::optional<int> focusedPosition)
{
    QString title = kindWord(kind, memberCount) + QStringLiteral(" · ") + QString::number(memberCount)
                    + QStringLiteral(" photos");
    // The index counts from 0 and the text from 1: for a burst of 6 with 4 undecided, index 1
    // gives "Burst · 6 photos · photo 2 of 4 undecided". Without a position the title ends after
    // the count.
    if (focusedPosition)
        title += QStringLiteral(" · photo %1 of %2 undecided").arg(*focusedPosition + 1).arg(undecidedCount);
    return title;
}

QString CompareDetails::headerTitle() const
{
    std::optional<int> position;
    // The index is passed on only while a photo has the focus; otherwise the title leaves the
    // position out.
    if (m_model.rail()->focusedMember())
        position = m_model.rail()->focusIndex();
    return headerTitle(m_model.stack().kind(), int(m_model.members().size()),
                       int(m_model.rail()->railMembers().size()), position);
}

PositionChip CompareDetails::positionChip() const
{
    // The uris keep the order of the rail, because the focus index passed along with them refers
    // to that order.
    std::vector<std::string> uris;
    uris.reserve(m_model.rail()->railMembers().size());
    for (const auto& photo : m_model.rail()->railMembers())
        uris.push_back(photo->uri());
    const sources::DedupAssetRef focused = m_model.rail()->focusedMember();
    std::optional<int> position;
    if (focused)
        position = m_model.rail()->focusIndex();
    return PositionChip::make(uris, position, focused ? focused->uri() : std::string());
}

// ---- The photo.

std::optional<QString> CompareDetails::photoDetailLine(const sources::DedupAsset& asset,
                                                       std::optional<bool> compact) const
{
    QStringList parts;
    const double seconds = asset.creationDate().seconds;
    // Zero or a negative number counts as no date, so a photo dated 1970 or earlier shows none.
    // Locale and zone are looked up on each call unless the services fix them.
    if (seconds > 0) {
        parts << formatCaptureDate(seconds, compact.value_or(usesCompactDates()), m_services.locale.value_or(QLocale()),
                                   m_services.timeZone.value_or(QTimeZone::systemTimeZone()));
    }
    // Only folder photos bring a file name; for other photos the line is the date alone, or none.
    if (const auto* folderPhoto = dynamic_cast<const sources::FolderDedupAsset*>(&asset)) {
        if (!folderPhoto->fileName().isEmpty())
            parts << folderPhoto->fileName();
    }
    if (parts.isEmpty())
        return std::nullopt;
    return parts.join(QStringLiteral(" · "));
}

std::optional<QString> CompareDetails::locationLine(const sources::DedupAsset& asset, bool shorten) const
{
    const auto city = kit::trimmedPlaceName(asset.locationCity());
    const auto country = kit::trimmedPlaceName(asset.locationCountry());
    // One of the two names is enough to settle the answer here: the cache is not asked to fill in
    // the other, so the photo's own data is not mixed with a cached name.
    if (city || country)
        return toQString(placeLineOf(city, country, shorten));
    if (const auto position = asset.location()) {
        if (session::PlaceNameFront* names = placeNames()) {
            // A position without a cached name, or with one that yields no line, falls through to
            // the screenshot test instead of ending the search.
            if (const auto place = names->placeAt(*position)) {
                if (auto line = placeLineOf(place->city, place->country, shorten))
                    return QString::fromStdString(*line);
            }
        }
    }
    if (asset.isScreenshot())
        return QString::fromUtf8(kit::BrowserAxisBucket::screenshotsTitle.data(),
                                 qsizetype(kit::BrowserAxisBucket::screenshotsTitle.size()));
    return std::nullopt;
}

// ---- Showing the time and place.

void CompareDetails::toggleMetadata()
{
    m_metadataVisible = !m_metadataVisible;
    // Both copies change: the member drives this screen, the file-wide flag gives the next
    // CompareDetails its starting value.
    s_lastMetadataVisible = m_metadataVisible;
    Q_EMIT metadataVisibleChanged();
}

bool CompareDetails::lastMetadataVisible()
{
    return s_lastMetadataVisible;
}

void CompareDetails::setLastMetadataVisible(bool visible)
{
    // Objects that already exist keep their own choice; only those made afterwards start from this
    // value.
    s_lastMetadataVisible = visible;
}

// ---- Leaving with the photo.

bool CompareDetails::canEdit() const
{
    // Offered only where it can work: an editor for the photo is installed.
    const sources::DedupAssetRef photo = m_model.rail()->focusedMember();
    // The cast gives null for a folder photo and also when nothing has the focus, so canOpen() is
    // reached only with a library photo.
    return std::dynamic_pointer_cast<sources::PhotosDedupAsset>(photo) && m_services.editing
        && m_services.editing->canOpen(photo);
}

bool CompareDetails::canReveal() const
{
    // Tests the type of the photo, not its file: a file that has been moved still offers the
    // action, and revealInFileManager() then reports the failure.
    return std::dynamic_pointer_cast<sources::FolderDedupAsset>(m_model.rail()->focusedMember()) != nullptr;
}

void CompareDetails::openInEditor()
{
    const sources::DedupAssetRef photo = m_model.rail()->focusedMember();
    // Folder photos have no editing service.
    if (!std::dynamic_pointer_cast<sources::PhotosDedupAsset>(photo))
        return;
    // The callback may run after this object is gone; the guarded pointer is null by then and the
    // failure is dropped.
    QPointer<CompareDetails> self(this);
    try {
        if (!m_services.editing)
            return;
        m_services.editing->openInPhotos(photo, [self](const sources::AssetEditingError&) {
            // The screen may have moved on to another stack meanwhile.
            if (self)
                self->setStatus(editFailedText);
        });
    } catch (const sources::AssetEditingError& error) {
        qWarning("Opening %s for editing failed: %s", photo->uri().c_str(), error.what());
        setStatus(editFailedText);
    }
}

void CompareDetails::revealInFileManager()
{
    const auto photo = std::dynamic_pointer_cast<sources::FolderDedupAsset>(m_model.rail()->focusedMember());
    if (!photo)
        return;
    // The file is looked up at the moment of the request, so a move since the photo was listed is
    // noticed. The failure text appears even when there is no desktop service.
    const std::optional<QString> file = sources::resolveReadableFileURL(photo->fileReferenceURI(), photo->sourceFilePath());
    if (!file) {
        setStatus(revealFailedText);
        return;
    }
    if (m_services.desktop)
        m_services.desktop->revealFile(*file);
}

bool CompareDetails::isFileGone(const QString& uri) const
{
    const std::string wanted = uri.toStdString();
    for (const auto& member : m_model.members()) {
        // Empty entries are skipped and the first member with this uri decides. A uri that is not
        // in the stack ends in false, the same answer as for a file that is present.
        if (!member || member->uri() != wanted)
            continue;
        const auto photo = std::dynamic_pointer_cast<sources::FolderDedupAsset>(member);
        return photo && !sources::resolveReadableFileURL(photo->fileReferenceURI(), photo->sourceFilePath());
    }
    return false;
}

// ---- For QML.

bool CompareDetails::positionShowsDots() const
{
    // Compares the count directly, without building a chip: exactly maxDots photos still show
    // dots, one more switches to the text.
    return m_model.rail()->railMembers().size() <= std::size_t(PositionChip::maxDots);
}

QVariantList CompareDetails::positionDots() const
{
    // The keys "uri" and "focused" are what QML reads from each entry; renaming one here breaks
    // the delegates that use it.
    QVariantList dots;
    for (const PositionChip::Dot& dot : positionChip().dots)
        dots.append(QVariantMap{{QStringLiteral("uri"), QString::fromStdString(dot.uri)},
                                {QStringLiteral("focused"), dot.focused}});
    return dots;
}

QString CompareDetails::positionText() const
{
    return positionChip().text;
}

QString CompareDetails::detailLine() const
{
    const sources::DedupAssetRef photo = m_model.rail()->focusedMember();
    // No focused photo and a photo without details both become an empty string, as the property
    // cannot carry none.
    return photo ? photoDetailLine(*photo).value_or(QString()) : QString();
}

QString CompareDetails::detailAccessibleName() const
{
    const QString line = detailLine();
    // The prefix is added only to a line that has text, so a screen reader is not given a bare
    // "Photo taken".
    return line.isEmpty() ? QString() : QStringLiteral("Photo taken ") + line;
}

QString CompareDetails::shownLocationLine() const
{
    const sources::DedupAssetRef photo = m_model.rail()->focusedMember();
    return photo ? locationLine(*photo, usesCompactDates()).value_or(QString()) : QString();
}

QString CompareDetails::locationAccessibleName() const
{
    const sources::DedupAssetRef photo = m_model.rail()->focusedMember();
    // Asks for the full country whatever the shown line does, so that a region code is not read
    // aloud.
    const QString line = photo ? locationLine(*photo, false).value_or(QString()) : QString();
    return line.isEmpty() ? QString() : QStringLiteral("Photo location: ") + line;
}

// ---- Services.

session::PlaceNameFront* CompareDetails::placeNames() const
{
    session::PlaceNameFront* cache = m_services.placeNames;
    // Connects once per cache: later calls find it already watched and return at once. The method
    // is const because locationLine() calls it, which is why the watched pointer is mutable.
    if (cache && m_watchedPlaceNames != cache) {
        // New names redraw the location line.
        m_watchedPlaceNames = cache;
        auto* self = const_cast<CompareDetails*>(this);
        connect(cache, &session::PlaceNameFront::displayGenerationChanged, self, &CompareDetails::focusedDetailsChanged,
                Qt::UniqueConnection);
    }
    return cache;
}

std::optional<std::string> CompareDetails::placeLineOf(const std::optional<std::string>& city,
                                                       const std::optional<std::string>& country, bool shorten) const
{
    // `shorten` has an effect only with a region table; without one the country stays as given.
    if (m_services.regionNames)
        return placeLine(city, country, shorten, *m_services.regionNames);
    return placeLine(city, country);
}

void CompareDetails::setStatus(const QString& text)
{
    m_model.setStatusMessage(text);
}

} // namespace pq::ui::review
