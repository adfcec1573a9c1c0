/*
 * Turns the figures of the stack scan into what the scan header shows: ring, texts, buttons and
 * popover. Inputs come from a session through refresh, which may swap in the counts of the
 * attached level, or directly through setInputs when there is no session. Both ways end in apply,
 * which derives a whole new state, compares it with the last one and signals only a difference.
 * The rules are in Facts and deriveScanHeader, which depend on the inputs alone; where both kinds
 * of scan are on, the intent scan is looked at first.
 */
#include "ui/list/scanheadermodel.h"

#include <algorithm>

#include "session/backgroundscan.h"
#include "ui/list/browserlevellisting.h"
#include "ui/list/browserlevelmodel.h"

namespace pq::ui::list {

namespace {

// Plain digits, without the thousands separators of a locale.
QString number(std::int64_t value)
{
    return QString::number(value);
}

// min(done / total, 1) for a total of at least 1.
double share(std::int64_t done, std::int64_t total)
{
    // Raising the total to 1 avoids a division by zero, and the cap keeps the ring from
    // overfilling: 3 of 12 gives 0.25, while 3 of 0 gives 1.
    return std::min(double(done) / double(std::max<std::int64_t>(total, 1)), 1.0);
}

// The values every rule below looks at, named once.
struct Facts {
    // A reference, not a copy: the inputs must outlive this object, as they do within
    // deriveScanHeader.
    const ScanHeaderInputs& in;
    // Must stay declared before prefixComplete. Members are initialised in the order of
    // declaration, and prefixComplete is worked out from cap.
    std::int64_t cap;
    bool prefixComplete;
    // The leaf progress belongs to the group of the intent scan.
    bool matchingLeaf;
    // The intent scan's own title comes first, then the leaf's, then the word "group".
    QString intentTitle;

    explicit Facts(const ScanHeaderInputs& inputs)
        : in(inputs)
        , cap(scanHeaderCap(inputs.total))
        , prefixComplete(inputs.prefixReady >= cap)
        , matchingLeaf(inputs.leaf && inputs.intentGroupID && inputs.leaf->groupID == *inputs.intentGroupID)
        , intentTitle(inputs.intentTitle ? *inputs.intentTitle
                      : inputs.leaf      ? inputs.leaf->title
                                         : QStringLiteral("group"))
    {
    }

    // A paused scan with no groups has nothing to show or continue, so pausing alone does not make
    // the header a button.
    bool interactive() const { return in.isScanning || in.isIntentScanning || in.canResume || (in.isPaused && in.total > 0); }

    double fraction() const
    {
        if (in.isIntentScanning) {
            // The leaf's photo count is preferred: 30 of 120 gives 0.25, and the ring is full
            // while stacks are being found. Without a usable leaf the intent progress is used, and
            // without that the background figures below.
            if (matchingLeaf && in.leaf->total > 0)
                return in.leaf->isFindingStacks ? 1.0 : share(in.leaf->done, in.leaf->total);
            if (in.intentProgress && in.intentProgress->total >= 1)
                return share(in.intentProgress->done, in.intentProgress->total);
        }
        if (!in.isScanning && !in.canResume && !in.isPaused)
            return 0;
        // The ring fills twice. With a cap of 20, 5 ready groups give 0.25; once all 20 are ready
        // it goes over to all groups, so 30 finished of 300 give 0.1.
        return prefixComplete ? share(in.finished, in.total) : share(in.prefixReady, cap);
    }

    ScanRingCentre centre() const
    {
        // The order of the tests is the order of precedence: an intent scan hides the count, and a
        // running scan hides the pause sign.
        if (in.isIntentScanning)
            return ScanRingCentre::ellipsis;
        if (in.isScanning)
            return ScanRingCentre::count;
        if (in.canResume || in.isPaused)
            return ScanRingCentre::pause;
        return ScanRingCentre::none;
    }

    ScanRingTint tint() const
    {
        if (in.isScanning || in.isIntentScanning)
            return ScanRingTint::accent;
        // Orange is for a scan that can be continued. A pause with nothing to continue gets the
        // secondary tint.
        return in.canResume ? ScanRingTint::orange : ScanRingTint::secondary;
    }

    QString statusTitle() const
    {
        if (in.isIntentScanning) {
            // Photo counts are given only while photos are being analysed, for example "Analyzing
            // March, 12 of 80 photos". A leaf of this group that is already finding stacks takes
            // the next text, and the intent progress serves when the leaf does not match.
            if (matchingLeaf && !in.leaf->isFindingStacks)
                return QStringLiteral("Analyzing ") + intentTitle + QStringLiteral(", ") + number(in.leaf->done)
                    + QStringLiteral(" of ") + number(in.leaf->total) + QStringLiteral(" photos");
            if (matchingLeaf)
                return QStringLiteral("Finding stacks in ") + intentTitle;
            if (in.intentProgress)
                return QStringLiteral("Analyzing ") + intentTitle + QStringLiteral(", ") + number(in.intentProgress->done)
                    + QStringLiteral(" of ") + number(in.intentProgress->total) + QStringLiteral(" photos");
            return QStringLiteral("Analyzing ") + intentTitle;
        }
        if (in.isScanning)
            return QStringLiteral("Stack scan in progress, ") + number(in.prefixReady) + QStringLiteral(" of ") + number(cap)
                + QStringLiteral(" newest groups ready, ") + number(in.finished) + QStringLiteral(" of ") + number(in.total)
                + QStringLiteral(" groups scanned");
        if (in.canResume)
            return QStringLiteral("Stack scan paused after newest ") + number(in.prefixReady) + QStringLiteral(" groups, ")
                + number(in.withStacks) + QStringLiteral(" with stacks");
        return QStringLiteral("Stack scan");
    }

    QString helpText() const
    {
        const QString toStop = QStringLiteral(" · click to stop");
        if (in.isIntentScanning) {
            // Follows the same choice between leaf and intent progress as statusTitle, with
            // shorter wording. A change to one choice probably belongs in the other too.
            if (matchingLeaf && in.leaf->isFindingStacks)
                return QStringLiteral("Finding stacks in ") + intentTitle + toStop;
            if (matchingLeaf)
                return QStringLiteral("Analyzing ") + intentTitle + QStringLiteral(" · ") + number(in.leaf->done)
                    + QLatin1Char('/') + number(in.leaf->total) + toStop;
            if (in.intentProgress)
                return QStringLiteral("Analyzing ") + intentTitle + QStringLiteral(" · ") + number(in.intentProgress->done)
                    + QLatin1Char('/') + number(in.intentProgress->total) + toStop;
            return QStringLiteral("Analyzing ") + intentTitle + toStop;
        }
        // "S/20", also when fewer than 20 groups are registered.
        if (in.isScanning)
            return QStringLiteral("Stack scan ") + number(in.withStacks) + QLatin1Char('/')
                + number(session::backgroundScanStartupCap) + QStringLiteral(" · click for details");
        if (in.canResume)
            return QStringLiteral("Stack scan paused · click to continue or review status");
        return QStringLiteral("Stack scan");
    }

    QString popoverHeadline() const
    {
        // Looks at the leaf whichever group it belongs to, since the background scan's branch
        // below uses it as well.
        const bool findingStacks = in.leaf && in.leaf->isFindingStacks;
        if (in.isIntentScanning)
            return (findingStacks ? QStringLiteral("Finding stacks in ") : QStringLiteral("Analyzing "))
                + (in.intentTitle ? *in.intentTitle : QStringLiteral("this group")) + QStringLiteral("…");
        if (in.isScanning) {
            // The second test also protects the next return, which reads the title from
            // backgroundAnalysis.
            if (findingStacks || !in.backgroundAnalysis)
                return QStringLiteral("Finding stacks…");
            return QStringLiteral("Analyzing ") + in.backgroundAnalysis->title + QStringLiteral("…");
        }
        if (in.canResume)
            return QStringLiteral("Paused after newest ") + number(in.prefixReady) + QStringLiteral(" groups");
        // A scan that is not paused is not called so: nothing is left.
        return in.isPaused ? QStringLiteral("Scan paused") : QStringLiteral("Stack scan");
    }

    QString popoverDetail() const
    {
        const QString cancels = QStringLiteral(" photos · Stop cancels this analyze");
        if (in.isIntentScanning) {
            // The counts come from the leaf only when it matches the intent group, so the figures
            // of another group never appear under this title.
            if (matchingLeaf && !in.leaf->isFindingStacks)
                return number(in.leaf->done) + QStringLiteral(" of ") + number(in.leaf->total) + cancels;
            if (matchingLeaf)
                return QStringLiteral("Grouping ") + number(in.leaf->total) + cancels;
            if (in.intentProgress)
                return number(in.intentProgress->done) + QStringLiteral(" of ") + number(in.intentProgress->total) + cancels;
            return QStringLiteral("Stop cancels this analyze · does not wipe finished stacks");
        }
        const QString scanned = number(in.finished) + QLatin1Char('/') + number(in.total);
        if (in.isScanning) {
            // Stays empty without a running analysis, so it can be appended to either text below.
            const QString suffix = in.backgroundAnalysis
                ? QStringLiteral(" · analyzing ") + number(in.backgroundAnalysis->done) + QLatin1Char('/')
                    + number(in.backgroundAnalysis->total) + QStringLiteral(" photos")
                : QString();
            // While the newest groups are still being worked through, their count leads: "Newest
            // 5/20 ready · 3 with stacks · 7/300 scanned". After that the first part is dropped.
            if (!prefixComplete)
                return QStringLiteral("Newest ") + number(in.prefixReady) + QLatin1Char('/') + number(cap)
                    + QStringLiteral(" ready · ") + number(in.withStacks) + QStringLiteral(" with stacks · ") + scanned
                    + QStringLiteral(" scanned") + suffix;
            return number(in.withStacks) + QStringLiteral(" with stacks · ") + scanned + QStringLiteral(" groups scanned")
                + suffix;
        }
        // Without any groups the scanned part is left out, as it would read "0/0".
        if (in.total < 1)
            return number(in.withStacks) + QStringLiteral(" groups with stacks");
        return number(in.withStacks) + QStringLiteral(" with stacks · ") + scanned + QStringLiteral(" groups scanned");
    }
};

} // namespace

ScanHeaderInputs ScanHeaderInputs::of(const session::PelloquintSession& session)
{
    // Designated initialisers have to follow the order in which the struct declares its fields, so
    // a new field must be placed accordingly.
    return {
        .isScanning = session.scan().isScanning(),
        .isIntentScanning = session.scan().isIntentScanning(),
        .canResume = session.scan().canResumeBackgroundScan(),
        .isPaused = session.scan().isPaused(),
        .total = session.scan().scanTotalCount(),
        .finished = session.scan().scanFinishedCount(),
        .prefixReady = session.scan().startupPrefixTerminalCount(),
        .withStacks = session.scan().groupsWithStacksCount(),
        .intentGroupID = session.scan().intentScanGroupID(),
        .intentTitle = session.scan().intentScanTitle(),
        .leaf = session.scan().leafScanProgress(),
        .intentProgress = session.scan().intentScanProgress(),
        .backgroundAnalysis = session.scan().activeBackgroundAnalysis(),
    };
}

std::int64_t scanHeaderCap(std::int64_t total)
{
    // Limits the result to the range from 1 to the startup cap. With a cap of 20, a total of 8
    // gives 8, 300 gives 20 and 0 gives 1, so the cap can be used as a divisor.
    return std::min<std::int64_t>(std::max<std::int64_t>(total, 1), session::backgroundScanStartupCap);
}

ScanHeaderState deriveScanHeader(const ScanHeaderInputs& inputs)
{
    const Facts facts(inputs);
    const bool running = inputs.isScanning || inputs.isIntentScanning;
    ScanHeaderState state;
    state.interactive = facts.interactive();
    state.fraction = facts.fraction();
    // centre() alone would give the pause sign for a paused scan without groups; a header that is
    // not a button shows none.
    state.centre = state.interactive ? facts.centre() : ScanRingCentre::none;
    // Switches from ready to finished groups at the same point as the second filling of the ring,
    // so label and ring count the same thing during a background scan.
    state.progressLabel = number(facts.prefixComplete ? inputs.finished : inputs.prefixReady);
    state.tint = facts.tint();
    state.statusTitle = facts.statusTitle();
    state.helpText = facts.helpText();
    state.popoverTitle = inputs.isIntentScanning ? QStringLiteral("Analyzing group") : QStringLiteral("Stack scan");
    state.popoverHeadline = facts.popoverHeadline();
    state.popoverDetail = facts.popoverDetail();
    state.showsProgressBar = running;
    state.showsStop = running;
    // Independent of the running flags: Continue goes by canResume alone.
    state.showsContinue = inputs.canResume;
    return state;
}

// ---- ScanHeaderModel

ScanHeaderModel::ScanHeaderModel(QObject* parent)
    : QObject(parent)
    , m_state(deriveScanHeader(m_inputs))
{
}

QObject* ScanHeaderModel::session() const
{
    return m_session.data();
}

void ScanHeaderModel::setSession(QObject* session)
{
    // The cast gives null both for null and for an object of another type. Only the second is
    // warned about, and either way the header is left without a session.
    auto* typed = qobject_cast<session::PelloquintSession*>(session);
    if (session && !typed)
        qWarning("ScanHeaderModel: %s is not a session", session->metaObject()->className());
    // The static type of typed selects the overload below, so this is not a recursion.
    setSession(typed);
}

void ScanHeaderModel::setSession(session::PelloquintSession* session)
{
    if (session == m_session)
        return;
    // Handles that were never connected are harmless here: disconnecting them does nothing.
    for (auto& connection : m_connections)
        disconnect(connection);
    m_session = session;
    if (session) {
        using S = session::ScanFront;
        // Runs on through all the connections made below: eleven scan signals, groupScansChanged
        // and destroyed. m_connections therefore needs 13 places, and one more for each signal
        // added.
        int i = 0;
        for (auto signal : {&S::isScanningChanged, &S::isIntentScanningChanged, &S::canResumeBackgroundScanChanged,
                            &S::isPausedChanged, &S::scanTotalCountChanged, &S::scanFinishedCountChanged,
                            &S::startupPrefixTerminalCountChanged, &S::groupsWithStacksCountChanged,
                            &S::intentScanGroupIDChanged, &S::intentScanTitleChanged, &S::leafScanProgressChanged})
            m_connections[i++] = connect(&session->scan(), signal, this, &ScanHeaderModel::refresh);
        m_connections[i++] = connect(session, &session::PelloquintSession::groupScansChanged, this, &ScanHeaderModel::refresh);
        // A session that goes leaves an idle header, not its last state.
        m_connections[i++] = connect(session, &QObject::destroyed, this, [this] { apply(ScanHeaderInputs{}); });
    }
    Q_EMIT sessionChanged();
    // Runs for a null session too, and then puts the header back to idle.
    refresh();
}

QObject* ScanHeaderModel::level() const
{
    return m_level.data();
}

void ScanHeaderModel::setLevel(QObject* level)
{
    auto* typed = qobject_cast<BrowserLevelModel*>(level);
    if (level && !typed)
        qWarning("ScanHeaderModel: %s is not a level", level->metaObject()->className());
    if (typed == m_level)
        return;
    // Without this the former level's listing would go on triggering refreshes.
    disconnect(m_levelConnection);
    m_level = typed;
    if (typed)
        m_levelConnection = connect(typed->listing(), &BrowserLevelListing::displayChanged, this, &ScanHeaderModel::refresh);
    Q_EMIT levelChanged();
    // The counts may now come from another level, or from the session again.
    refresh();
}

void ScanHeaderModel::setInputs(const ScanHeaderInputs& inputs)
{
    // Refused, because the next refresh from the session would overwrite them.
    if (m_session) {
        qWarning("ScanHeaderModel: inputs set while a session is read");
        return;
    }
    apply(inputs);
}

void ScanHeaderModel::refresh()
{
    if (!m_session) {
        apply(ScanHeaderInputs{});
        return;
    }
    ScanHeaderInputs inputs = ScanHeaderInputs::of(*m_session);
    // The groups the level lists, when it lists groups.
    if (m_level && !m_level->isRetired()) {
        const BrowserLevelListing::GroupScanCount& count = m_level->listing()->groupScanCount();
        // Only total and finished are replaced; the other figures stay the session's. If the
        // session has 300 groups and the level lists 12 with 4 finished, the header reads 4/12. A
        // level that lists no groups leaves the session's totals in place.
        if (count.groups > 0) {
            inputs.total = count.groups;
            inputs.finished = count.finished;
        }
    }
    apply(inputs);
}

void ScanHeaderModel::apply(const ScanHeaderInputs& inputs)
{
    m_inputs = inputs;
    ScanHeaderState state = deriveScanHeader(inputs);
    // Several signals of the session can lead here for one change. The comparison keeps QML from
    // being told about a state that looks the same, and the new state is stored before the signal
    // so that slots read it.
    if (state != m_state) {
        m_state = std::move(state);
        Q_EMIT stateChanged();
    }
    // The popover lives only while the row is a button.
    if (!m_state.interactive)
        setShowDetails(false);
}

void ScanHeaderModel::setShowDetails(bool value)
{
    // A request to open becomes a request to close while the header is not a button. If the
    // details are already closed, nothing is signalled.
    if (value && !m_state.interactive)
        value = false;
    if (value == m_showDetails)
        return;
    m_showDetails = value;
    Q_EMIT showDetailsChanged();
}

// Translates the enum of the rules into the one this class exposes. A new ring centre needs a case
// here, or it shows as None.
ScanHeaderModel::RingCentre ScanHeaderModel::ringCentre() const
{
    switch (m_state.centre) {
    case ScanRingCentre::none:
        return RingCentre::None;
    case ScanRingCentre::ellipsis:
        return RingCentre::Ellipsis;
    case ScanRingCentre::count:
        return RingCentre::Count;
    case ScanRingCentre::pause:
        return RingCentre::Pause;
    }
    return RingCentre::None;
}

ScanHeaderModel::RingTint ScanHeaderModel::ringTint() const
{
    switch (m_state.tint) {
    case ScanRingTint::accent:
        return RingTint::Accent;
    case ScanRingTint::orange:
        return RingTint::Orange;
    case ScanRingTint::secondary:
        return RingTint::Secondary;
    }
    return RingTint::Secondary;
}

void ScanHeaderModel::stop()
{
    // Also serves the Stop of an intent scan, since showsStop is set for both kinds. Without a
    // session the popover still closes and stopped is still sent.
    if (m_session)
        m_session->scan().pauseBackgroundScan();
    setShowDetails(false);
    Q_EMIT stopped();
}

void ScanHeaderModel::continueScan()
{
    if (m_session)
        m_session->scan().continueBackgroundScan();
    // Closed at once, without waiting for the session to report that the scan is running again.
    setShowDetails(false);
    Q_EMIT continued();
}

} // namespace pq::ui::list
