// What the level's list screen asks of it beyond its rows: the session for
// the scan header, the library's work, the burst coach and the What's-This
// mode, the empty list's progress and the decode size of the covers.
#include "ui/list/browserleveldisplay.h"

#include <algorithm>

#include "platform/core/defaultsstore.h"
#include "platform/core/notificationcenter.h"
#include "session/pelloquintsession.h"
#include "session/placenamefront.h"
#include "ui/common/firstrunhelp.h"
#include "ui/common/helpstate.h"
#include "ui/list/browserlevelactivation.h"
#include "ui/list/browserlevellisting.h"
#include "ui/list/browserlevelmodel.h"
#include "ui/list/browserlevelsource.h"
#include "ui/list/browserlevelpipeline.h"
#include "ui/list/browserlevelstructure.h"
#include "ui/list/coversize.h"
#include "ui/list/leveltexts.h"

namespace pq::ui::list {

using kit::BrowserRow;

BrowserLevelDisplay::BrowserLevelDisplay(BrowserLevelModel& level)
    : QObject(&level)
    , m_level(level)
{
    // Starting values for the two update methods below, which signal only on a difference from
    // them. Computing them reads the level's structure, pipeline, library, listing and rows model,
    // so the level has to make those before its display.
    m_lastShowsEmptyProgress = showsEmptyProgress();
    m_lastCoverSize = coverSize();
    if (m_level.environment().help)
        m_whatsThisActive = m_level.environment().help->whatsThisModeActive();
}

BrowserLevelDisplay::~BrowserLevelDisplay() = default;

int BrowserLevelDisplay::coverSize() const
{
    // A level without options uses the default zoom. The number of rows shown counts too, so the
    // listing calls updateCoverSize() after each publish.
    const ListOptions* options = m_level.options();
    const double zoom = options ? options->listZoom() : ListOptions::defaultListZoom;
    return static_cast<int>(coverDecodePixels(zoom, m_level.listing()->displayRows().size()));
}

// One piece of work under way is enough. While this holds, the listing's
// computeCompletedEmptyKind() gives no kind, so an empty list is not called completed while work
// goes on.
bool BrowserLevelDisplay::showsEmptyProgress() const
{
    const BrowserLevelSource& library = m_level.library();
    const session::PelloquintSession& session = *m_level.session();
    return m_level.structure()->isBuildingStructure() || m_level.pipeline()->waitingForFirstRows() || library.isPartitioningAxis()
           || library.isLoadingAssets() || library.isBuildingScopeTree() || library.isExpandingScopeTree()
           || session.scan().isScanning() || session.scan().isIntentScanning();
}

void BrowserLevelDisplay::refreshHelp()
{
    ui::HelpState* help = m_level.environment().help;
    const bool active = help && help->whatsThisModeActive();
    if (active != m_whatsThisActive) {
        m_whatsThisActive = active;
        Q_EMIT whatsThisActiveChanged();
    }
    // Runs even when the mode stayed the same, because the coach also depends on the help
    // defaults, which may have changed alone.
    refreshStackCoachVisibility();
}

void BrowserLevelDisplay::refreshStackCoachVisibility()
{
    if (!m_level.isRoot() || m_level.activation()->isPushed()) {
        setShowStackCoach(false);
        return;
    }
    // These are the rows after the filter and the cap, not allRows: a stack that is filtered out
    // does not bring up the coach. The rows must therefore be published before this is called.
    const auto& shown = m_level.listing()->displayRows();
    const bool stackShown = std::any_of(shown.begin(), shown.end(),
                                        [](const auto& row) { return row->kind == BrowserRow::Kind::stack; });
    ui::HelpState* help = m_level.environment().help;
    const bool whatsThis = help && help->whatsThisModeActive();
    setShowStackCoach(ui::shouldShowStackCoach(true, stackShown, whatsThis, *m_level.environment().helpDefaults));
}

void BrowserLevelDisplay::setShowStackCoach(bool value)
{
    if (value == m_showStackCoach)
        return;
    m_showStackCoach = value;
    Q_EMIT showStackCoachChanged();
}

// The getter computes afresh each time; the stored value only remembers what was last told. If a
// scan ends while the scope tree is still building, the value stays true and no signal goes out.
void BrowserLevelDisplay::updateShowsEmptyProgress()
{
    const bool value = showsEmptyProgress();
    if (value == m_lastShowsEmptyProgress)
        return;
    m_lastShowsEmptyProgress = value;
    Q_EMIT showsEmptyProgressChanged();
}

void BrowserLevelDisplay::updateCoverSize()
{
    const int value = coverSize();
    if (value == m_lastCoverSize)
        return;
    m_lastCoverSize = value;
    Q_EMIT coverSizeChanged();
}

// ---- Chrome.

QObject* BrowserLevelDisplay::sessionObject() const
{
    // The pointer is borrowed, and the level keeps its hold on the session. The property is
    // CONSTANT, so QML bindings are not told of another session.
    return m_level.session().get();
}

bool BrowserLevelDisplay::isLoadingAssets() const
{
    // Read live, like the getters below, with no copy kept here. Bindings read them again only
    // when libraryWorkChanged is emitted, which no method here does.
    return m_level.library().isLoadingAssets();
}

bool BrowserLevelDisplay::isBuildingScopeTree() const
{
    return m_level.library().isBuildingScopeTree();
}

bool BrowserLevelDisplay::isExpandingScopeTree() const
{
    return m_level.library().isExpandingScopeTree();
}

bool BrowserLevelDisplay::isPartitioningAxis() const
{
    return m_level.library().isPartitioningAxis();
}

QString BrowserLevelDisplay::partitioningAxisTitle() const
{
    // The library partitions the root along its chosen axis.
    if (!isPartitioningAxis())
        return {};
    // A string_view need not end in a null character, so its length is passed along.
    const std::string_view title = kit::title(m_level.library().rootRegroupAxis());
    return QString::fromUtf8(title.data(), static_cast<qsizetype>(title.size()));
}

int BrowserLevelDisplay::pendingPlaces() const
{
    return m_level.environment().placeNames ? m_level.environment().placeNames->pendingCount() : 0;
}

void BrowserLevelDisplay::dismissStackCoach()
{
    // Without a help object there is no notification centre to tell, so only the dismissal is
    // stored. Both branches need the help defaults to be set.
    if (m_level.environment().help)
        LevelTexts::dismissStackCoach(*m_level.environment().helpDefaults, m_level.environment().help->centre());
    else
        m_level.environment().helpDefaults->setBool(ui::coachKey(ui::FirstRunHelpCoach::stack), true);
    // Hides the card at once, whether or not a listener has refreshed it; when it is already
    // hidden, the setter sends no second signal.
    setShowStackCoach(false);
}

} // namespace pq::ui::list
