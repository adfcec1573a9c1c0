// Temporary: every operation of the level, doing nothing yet.
#include "ui/list/browserlevelmodel.h"

#include "session/pelloquintsession.h"
#include "ui/list/browserlevelmodelsource.h"

namespace pq::list {

// Builds a level over a library and gives its operations fixed, neutral answers. The root factory
// fills the inputs from the library and hands them to the constructor, which takes the session
// from that same library, picks a clock and ties a row model to the level. After that, the setters
// for the pool and the axis are the two operations that store anything, and the decision store is
// reached through the session.
struct BrowserLevelModel::PendingPatch {};

std::unique_ptr<BrowserLevelModel> BrowserLevelModel::makeRoot(Environment environment, std::string title,
                                                               QObject* parent)
{
    Inputs inputs;
    // The pool is read before the environment is moved into the constructor below, so the library
    // pointer must already be set here.
    inputs.poolAssets = environment.library->assets();
    inputs.title = std::move(title);
    inputs.isRoot = true;
    inputs.allowsCascade = true;
    // The null third argument is the parent level, as a root has none; the last one is the QObject
    // owner, on top of the unique_ptr returned.
    return std::make_unique<BrowserLevelModel>(std::move(environment), std::move(inputs), nullptr, parent);
}

BrowserLevelModel::BrowserLevelModel(Environment environment, Inputs inputs, BrowserLevelModel* parentLevel,
                                     QObject* parent)
    : QObject(parent)
    , m_env(std::move(environment))
    , m_inputs(std::move(inputs))
    , m_parentLevel(parentLevel)
    , m_session(m_env.library->session())
    , m_clock(m_env.clock ? m_env.clock : &platform::Clock::system())
    , m_rowsModel(new BrowserRowListModel(this))
{
    m_rowsModel->setLevel(this);
}

BrowserLevelModel::~BrowserLevelModel() = default;

// Both the session and its decision store are dereferenced unchecked, so they must exist whenever
// this is called.
decisions::ReviewDecisionStore& BrowserLevelModel::decisions() const { return *m_session->decisions(); }
// Replaces the stored input and nothing else: no signal is emitted and no rows are recomputed.
void BrowserLevelModel::setPoolAssets(sources::DedupAssetList assets) { m_inputs.poolAssets = std::move(assets); }
void BrowserLevelModel::setRegroupAxis(kit::BrowserRegroupAxis axis) { m_regroupAxis = axis; }
std::string BrowserLevelModel::structureTaskID() const { return {}; }
std::string BrowserLevelModel::placeNamesTaskID() const { return {}; }
void BrowserLevelModel::scheduleStatusPatch(bool) {}
void BrowserLevelModel::applyDecisionOverlay() {}
void BrowserLevelModel::resortRows() {}
void BrowserLevelModel::recomputeDisplayCaches() {}
void BrowserLevelModel::refreshStackCoachVisibility() {}
std::optional<ui::CompletedPoolEmptyKind::Kind> BrowserLevelModel::computeCompletedEmptyKind(bool) const { return {}; }
bool BrowserLevelModel::showsEmptyProgress() const { return false; }
bool BrowserLevelModel::isAssetRanked(const std::string&) const { return false; }
bool BrowserLevelModel::isKnownAsset(const std::string&) const { return false; }
int BrowserLevelModel::coverSize() const { return 80; }
void BrowserLevelModel::levelDidAppear() {}
void BrowserLevelModel::refreshHelp() {}
void BrowserLevelModel::activate(const Row&) {}
void BrowserLevelModel::activateRowID(const QString&) {}
void BrowserLevelModel::activateGroup(const Row&, bool, bool) {}
void BrowserLevelModel::activateGroupRowID(const QString&) {}
void BrowserLevelModel::openStackRowID(const QString&) {}
bool BrowserLevelModel::rowSpansWholePool(const Row&) const { return false; }
bool BrowserLevelModel::rowSpansWholePool(const QString&) const { return false; }
bool BrowserLevelModel::treatsGroupActivationAsAnalyze(const QString&) const { return false; }
void BrowserLevelModel::push(const BrowserNavTarget&) {}
void BrowserLevelModel::finishReviewQueue() {}
QString BrowserLevelModel::navTargetKind() const { return {}; }
QString BrowserLevelModel::navTargetIdentity() const { return {}; }
std::vector<review::StackQueueContinuationGroup> BrowserLevelModel::continuationGroups(const std::string&) const { return {}; }
std::vector<review::StackQueueItem> BrowserLevelModel::continuationItems(const review::StackQueueContinuationGroup&) const { return {}; }
bool BrowserLevelModel::isStackItemDecided(const review::StackQueueItem&) const { return false; }
std::optional<kit::DuplicateStack> BrowserLevelModel::resolveStack(const review::StackQueueItem&) const { return {}; }
// An empty optional means the row has no group, which callers can tell from a group with an empty
// id.
std::optional<std::string> BrowserLevelModel::groupID(const Row&) const { return {}; }
QString BrowserLevelModel::groupIDForRowID(const QString&) const { return {}; }
void BrowserLevelModel::rescanGroup(const Row&, const std::string&) {}
void BrowserLevelModel::rescanRowID(const QString&) {}
// The result is a null pointer for every id, so callers must test it before reading the row.
const kit::BrowserRow* BrowserLevelModel::rowWithID(const std::string&) const { return nullptr; }
QString BrowserLevelModel::regroupAxisRaw() const { return {}; }
// The argument is ignored: the axis changes through setRegroupAxis.
void BrowserLevelModel::setRegroupAxisRaw(const QString&) {}
QString BrowserLevelModel::paintedAxisRaw() const { return {}; }
QString BrowserLevelModel::completedEmptyKindRaw() const { return {}; }

} // namespace pq::list
