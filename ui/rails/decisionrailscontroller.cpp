// DecisionRailsController: the lists of the rails, their ratings and the
// undo of single decisions. The commit flow is RailsCommitFlow.
#include "ui/rails/decisionrailscontroller.h"

#include <algorithm>

#include "decisions/reviewdecisionreader.h"
#include "platform/core/defaultsstore.h"
#include "session/pelloquintsession.h"
#include "session/reviewservice.h"
#include "sources/contracts/sourceids.h"

namespace pq::ui::rails {

namespace {

// A folder photo's uri names its file; a library photo's is its id.
bool isFolderURI(const std::string& uri)
{
    return uri.starts_with("file");
}

// The record's source id decides when there is a record. The uri's prefix is read only for a bare
// row, since such a row carries nothing else to tell by.
bool isFolderEntry(const DecisionAssetListModel::Entry& entry)
{
    return entry.asset ? entry.asset->typeId() == QLatin1String(sources::foldersSourceId) : isFolderURI(entry.bareUri);
}

// The count is additive over lists, which lets m_keptElsewhere be kept current by adding the count
// of the entries that come and subtracting that of the entries that go.
std::size_t countElsewhere(const std::vector<DecisionAssetListModel::Entry>& entries)
{
    return std::size_t(std::count_if(entries.begin(), entries.end(),
                                     [](const DecisionAssetListModel::Entry& entry) { return !isFolderEntry(entry); }));
}

} // namespace

// The initialisers read m_services rather than `services`, which has been moved from by then; this
// holds because m_services is declared before the members made from it.
DecisionRailsController::DecisionRailsController(DecisionRailsServices services, QObject* parent)
    : QObject(parent)
    , m_services(std::move(services))
    , m_defaults(*m_services.defaults)
    , m_rejected(new DecisionAssetListModel(this))
    , m_kept(new DecisionAssetListModel(this))
    , m_texts(new RejectDestinationTexts(m_defaults, this))
{
    Q_ASSERT(m_services.defaults);
    m_texts->setAssets(m_rejected);
    if (m_services.session)
        m_texts->setCatalog(m_services.session->photoSourceCatalog());

    // Made after m_rejected, which it is given. isBusy() reads m_commitFlow without a test, so
    // nothing may call announceState() before this line.
    m_commitFlow = new RailsCommitFlow(m_services, m_rejected, this);
    connect(m_texts, &RejectDestinationTexts::textsChanged, m_commitFlow, &RailsCommitFlow::commitTextsChanged);
    connect(m_commitFlow, &RailsCommitFlow::isBusyChanged, this, &DecisionRailsController::announceState);
    // The summary replaces the sheet the commit may have started from.
    connect(m_commitFlow, &RailsCommitFlow::committed, this, [this] { setShowRejectedSheet(false); });

    // Without a session there is no store to follow, and the lists then hold only what the live
    // setters give them.
    if (auto* decisions = store()) {
        connect(decisions, &decisions::ReviewDecisionReader::deleteOrderChanged, this,
                &DecisionRailsController::rejectedOrderChanged);
        // A keep turned favourite moves the photo to the front: the same
        // signal carries rating changes.
        connect(decisions, &decisions::ReviewDecisionReader::keepOrderChanged, this,
                &DecisionRailsController::keptOrderChanged);
    }
    if (m_services.session) {
        connect(&m_services.session->commits(), &session::CommitCoordinator::isCommittingChanged, this,
                &DecisionRailsController::isCommittingChanged);
    }
    refreshRejected();
    refreshKept();
}

DecisionRailsController::~DecisionRailsController() = default;

const decisions::ReviewDecisionReader* DecisionRailsController::store() const
{
    // Null without a session; callers test for it before they read the store.
    return m_services.session ? m_services.session->decisions().reader() : nullptr;
}

void DecisionRailsController::setScopeAssets(const sources::DedupAssetList& assets)
{
    // The list is copied into shared ownership because m_scope later holds views into the uris of
    // its photos, and a worker may still read it after the scope has changed.
    setScopeAssets(std::make_shared<const sources::DedupAssetList>(assets));
}

void DecisionRailsController::setScopeAssets(std::shared_ptr<const sources::DedupAssetList> assets)
{
    if (!assets)
        assets = std::make_shared<const sources::DedupAssetList>();
    // The same pointer means that no named scope is in force either, since setScope() clears
    // m_scopeAssets. The set already made stays valid.
    if (assets == m_scopeAssets)
        return;
    // Compared before the move below gives up the old list. Equal photos in a new list spare the
    // refresh, but m_scope must still go, as its views may point into records that only the old
    // list kept alive.
    const bool same = m_scopeAssets && *assets == *m_scopeAssets;
    // The views point into the new photos from here on.
    m_scopeAssets = std::move(assets);
    m_namedScope.reset();
    m_scope.reset();
    if (same)
        return;
    refreshRejected();
    refreshKept();
}

const std::unordered_set<std::string_view>& DecisionRailsController::scope()
{
    // Each scope setter clears the other's input, so at most one of the two is set. The reference
    // returned holds only until the scope changes again.
    if (m_namedScope)
        return m_namedScope->set();
    if (!m_scope) {
        // Made even without photos, so that a controller without a scope gets an empty set rather
        // than none, and the next call does not build it again.
        m_scope.emplace();
        if (m_scopeAssets) {
            m_scope->reserve(m_scopeAssets->size());
            for (const auto& asset : *m_scopeAssets) {
                if (asset)
                    m_scope->insert(asset->uri());
            }
        }
    }
    return *m_scope;
}

void DecisionRailsController::setScopeURIs(std::vector<std::string> uris)
{
    setScope(RailsScope::make(std::move(uris)));
}

void DecisionRailsController::setScope(std::shared_ptr<const RailsScope> scope)
{
    // Null becomes a scope of no photos, so m_namedScope is set after every call that gets past
    // the next test.
    if (!scope)
        scope = RailsScope::make({});
    if (scope == m_namedScope)
        return;
    // Sets are compared, not lists: the uris a, b followed by b, a swap the scope object but leave
    // the rows as they are. A scope given by photos before this one never counts as the same,
    // because m_namedScope is then null.
    const bool same = m_namedScope && scope->set() == m_namedScope->set();
    m_namedScope = std::move(scope);
    m_scopeAssets.reset();
    m_scope.reset();
    if (same)
        return;
    refreshRejected();
    refreshKept();
}

void DecisionRailsController::setLiveMembers(std::optional<std::vector<std::string>> uris)
{
    // None and an empty list differ. With none, a live list stands alone; with an empty list the
    // live photos speak for nobody, so all the store's decisions of the scope follow them.
    if (uris)
        m_liveMembers = std::unordered_set<std::string>(uris->begin(), uris->end());
    else
        m_liveMembers.reset();
    refreshRejected();
    refreshKept();
}

bool DecisionRailsController::speaksForLive(const std::string& uri) const
{
    return m_liveMembers && m_liveMembers->contains(uri);
}

sources::DedupAssetList DecisionRailsController::beyondLive(sources::DedupAssetList stored) const
{
    // Works on its own copy, taken by value. Records that are null go too, so the caller can
    // append what is left without a test.
    std::erase_if(stored, [this](const sources::DedupAssetRef& asset) { return !asset || speaksForLive(asset->uri()); });
    return stored;
}

void DecisionRailsController::setLiveRejected(std::optional<sources::DedupAssetList> assets)
{
    // Read before the assignment, since isStackRankRail() depends on whether a list is given and
    // not on its photos. Replacing one live list by another refreshes the rows but sends no
    // liveListsChanged.
    const bool wasLive = m_liveRejected.has_value();
    m_liveRejected = std::move(assets);
    refreshRejected();
    if (wasLive != m_liveRejected.has_value())
        Q_EMIT liveListsChanged();
}

void DecisionRailsController::setLiveKept(std::optional<sources::DedupAssetList> assets)
{
    m_liveKept = std::move(assets);
    refreshKept();
}

void DecisionRailsController::setLiveKeptRatings(std::optional<RatingMap> ratings)
{
    // A rating is stored in the row when the list is built, so new ratings reach the rows only
    // through a refresh.
    m_liveKeptRatings = std::move(ratings);
    refreshKept();
}

void DecisionRailsController::refreshRejected()
{
    // Read whole from the store now: a list a worker is making is older.
    m_rejectedBuild.reset();
    // Goes together with the reset above: takeBuilt() ignores an answer when no build is noted,
    // and isRefreshing() reads the same note.
    m_rejectedBuilding.drop();
    if (m_liveRejected) {
        sources::DedupAssetList shown = *m_liveRejected;
        if (m_liveMembers) {
            // Live photos come first, then the store's for the rest. With live a, b, members a, b,
            // c and the store holding c, d, the rail shows a, b, d: c is a member, so its absence
            // from the live list counts and the store's mark does not.
            if (auto* decisions = store()) {
                const sources::DedupAssetList rest = beyondLive(decisions->rejectedAssets(scope()));
                shown.insert(shown.end(), rest.begin(), rest.end());
            }
        }
        m_rejected->setAssets(shown);
    } else if (auto* decisions = store()) {
        // Nothing rejected anywhere: nothing to filter by the scope.
        if (decisions->rejectedCount() == 0)
            m_rejected->setAssets({});
        else
            m_rejected->setAssets(decisions->rejectedAssets(scope()));
    } else {
        m_rejected->setAssets({});
    }
}

void DecisionRailsController::refreshKept()
{
    m_keptBuild.reset();
    m_keptBuilding.drop();
    // The list model reads the stored numbers.
    const auto rating = [this](const std::string& uri) { return decisions::storedRating(keptRating(uri)); };
    // The same joining as for the rejected photos. The ratings of the photos appended from the
    // store come from the store too, because keptRating() uses the live ones only for members.
    if (m_liveKept) {
        sources::DedupAssetList shown = *m_liveKept;
        if (m_liveMembers) {
            if (auto* decisions = store()) {
                const sources::DedupAssetList rest = beyondLive(decisions->keptAssets(scope()));
                shown.insert(shown.end(), rest.begin(), rest.end());
            }
        }
        m_kept->setAssets(shown, rating);
    } else if (auto* decisions = store()) {
        // Asked without making the whole list.
        if (decisions->keptCount() == 0)
            m_kept->setAssets({}, rating);
        else
            m_kept->setAssets(decisions->keptAssets(scope()), rating);
    } else {
        m_kept->setAssets({});
    }
    // The rows were replaced whole, so the count starts afresh here; keptOrderChanged() adjusts it
    // from this value on.
    m_keptElsewhere = countElsewhere(m_kept->entries());
    announceKeptFolderPhotos();
}

// More photos named at once are laid out whole: the list built in the
// store's order costs less then than placing each one.
constexpr std::size_t mostPlacedOneByOne = 512;

void DecisionRailsController::rejectedOrderChanged(const decisions::ReviewDecisionReader::ChangedPhotos& changes)
{
    // The order of the cases matters. A new base replaces any list under way; names that arrive
    // while a worker runs are only noted, because its rows will replace the present ones; the last
    // case patches rows. Exactly 512 names still take the small paths, 513 lead to a refresh.
    if (changes.base && changes.uris.size() <= mostPlacedOneByOne && !m_liveRejected && store()) {
        buildFromBase(false, changes);
    } else if (m_rejectedBuild && !changes.all && changes.uris.size() <= mostPlacedOneByOne && !m_liveRejected) {
        // Laid over the worker's list when it lands.
        m_rejectedBuild->named.insert(changes.uris.begin(), changes.uris.end());
    } else if (changes.all || changes.uris.size() > mostPlacedOneByOne || m_liveRejected || !store()) {
        refreshRejected();
    } else {
        applyStoreChanges(*m_rejected, changes.uris, false);
    }
}

void DecisionRailsController::keptOrderChanged(const decisions::ReviewDecisionReader::ChangedPhotos& changes)
{
    // The worker's list carries the store's ratings: not while live ones
    // speak for some photos.
    if (changes.base && changes.uris.size() <= mostPlacedOneByOne && !m_liveKept && !m_liveKeptRatings && store()) {
        buildFromBase(true, changes);
        return;
    }
    // Live ratings need no test here: a build starts only without them, and setting them refreshes
    // the list, which drops the build.
    if (m_keptBuild && !changes.all && changes.uris.size() <= mostPlacedOneByOne && !m_liveKept) {
        m_keptBuild->named.insert(changes.uris.begin(), changes.uris.end());
        return;
    }
    if (changes.all || changes.uris.size() > mostPlacedOneByOne || m_liveKept || !store()) {
        refreshKept();
        return;
    }
    // applyStoreChanges() has already added the placed photos to m_keptElsewhere, so only those
    // that left are subtracted. A library photo whose rating changed is added once and subtracted
    // once, and the count stays the same. Adding first also keeps the unsigned count from passing
    // below zero.
    const auto left = applyStoreChanges(*m_kept, changes.uris, true);
    m_keptElsewhere -= countElsewhere(left);
    announceKeptFolderPhotos();
}

// What the worker hands back, moved to the main thread whole so that no part of it is shared while
// it is being filled.
struct DecisionRailsController::Built {
    std::vector<DecisionAssetListModel::Entry> entries;
    DecisionAssetListModel::SourceCounts counts;
    std::size_t elsewhere = 0;
    // The scope's set when it was made there from its photos (views into
    // `scopeAssets`).
    std::optional<std::unordered_set<std::string_view>> scope;
    std::shared_ptr<const sources::DedupAssetList> scopeAssets;
};

void DecisionRailsController::buildFromBase(bool kept, const decisions::ReviewDecisionReader::ChangedPhotos& changes)
{
    std::optional<Build>& build = kept ? m_keptBuild : m_rejectedBuild;
    // A build already under way loses its names here: they belonged to the older base. The new one
    // starts with the names that came with its own base.
    build.emplace();
    build->named.insert(changes.uris.begin(), changes.uris.end());
    // All the worker reads is shared and never changed.
    std::shared_ptr<const decisions::ReviewDecisionReader::OrderedPhotos> base = changes.base;
    std::shared_ptr<const decisions::ReviewDecisionReader::OrderedPhotos> beside = changes.beside;
    std::shared_ptr<const RailsScope> named = m_namedScope;
    std::shared_ptr<const sources::DedupAssetList> assets = m_scopeAssets;
    // Noted on the main thread, since the worker must not look at m_scope. It tells the worker
    // whether a set made there would be of use.
    const bool scopeMade = m_namedScope || m_scope;
    (kept ? m_keptBuilding : m_rejectedBuilding).start(
        platform::TaskPriority::userInitiated,
        [kept, base = std::move(base), beside = std::move(beside), named = std::move(named),
         assets = std::move(assets), scopeMade] {
            Built built;
            std::unordered_set<std::string_view> own;
            // The worker hashes the photos itself even if m_scope exists, because that set belongs
            // to the main thread and may be reset meanwhile.
            if (!named && assets) {
                own.reserve(assets->size());
                for (const auto& asset : *assets) {
                    if (asset)
                        own.insert(asset->uri());
                }
            }
            const auto& inScope = named ? named->set() : own;
            // Both lists in order: the larger number first, equal ones by uri.
            static const decisions::ReviewDecisionReader::OrderedPhotos none;
            const auto& more = beside ? *beside : none;
            built.entries.reserve(base->size() + more.size());
            // Filters by the scope while merging, so the order of what remains is the merged
            // order. Rejected rows carry no rating.
            const auto take = [&](const decisions::ReviewDecisionReader::OrderedPhoto& photo) {
                if (photo.asset && inScope.contains(photo.asset->uri()))
                    built.entries.push_back({photo.asset, {}, kept ? photo.rating : std::nullopt});
            };
            // A merge of two sorted lists: before each photo of the base go those of `more` that
            // rank ahead of it. Base numbers 9, 5, 2 and more 7, 1 give 9, 7, 5, 2, and the loop
            // after this one adds the 1.
            auto next = more.begin();
            for (const auto& photo : *base) {
                for (; next != more.end() && next->asset && photo.asset
                       && (next->number != photo.number ? next->number > photo.number
                                                        : next->asset->uri() < photo.asset->uri());
                     ++next)
                    take(*next);
                take(photo);
            }
            for (; next != more.end(); ++next)
                take(*next);
            // Counted on the worker so that adoptList() can take the rows without passing over
            // them on the main thread.
            built.counts = DecisionAssetListModel::countSources(built.entries);
            if (kept)
                built.elsewhere = countElsewhere(built.entries);
            // The set is moved out last, as `inScope` refers to it until the merge is done. Its
            // views stay valid because the photos travel with it.
            if (!named && !scopeMade) {
                built.scope = std::move(own);
                built.scopeAssets = assets;
            }
            return built;
        },
        [this, kept](Built built) { takeBuilt(kept, std::move(built)); }, "rails list");
}

void DecisionRailsController::takeBuilt(bool kept, Built built)
{
    std::optional<Build>& build = kept ? m_keptBuild : m_rejectedBuild;
    if (!build)
        return;
    // Copied out first, because the reset below destroys the names. The reset comes before the
    // list changes, so isRefreshing() is already false when the list sends its signals.
    const std::vector<std::string> named(build->named.begin(), build->named.end());
    build.reset();
    // The same scope as when the work began (a new one refreshes and drops
    // the work): its set, made there, spares the main thread the hashing.
    if (built.scope && !m_scope && built.scopeAssets == m_scopeAssets)
        m_scope = std::move(built.scope);
    DecisionAssetListModel& list = kept ? *m_kept : *m_rejected;
    list.adoptList(std::move(built.entries), std::move(built.counts));
    // Set before the noted photos are applied, since applyStoreChanges() adds to this count.
    if (kept)
        m_keptElsewhere = built.elsewhere;
    // The photos decided since the worker's list was made, as they stand.
    if (!named.empty()) {
        const auto left = applyStoreChanges(list, named, kept);
        if (kept)
            m_keptElsewhere -= countElsewhere(left);
    }
    if (kept)
        announceKeptFolderPhotos();
}

std::vector<DecisionAssetListModel::Entry>
DecisionRailsController::applyStoreChanges(DecisionAssetListModel& list, const std::vector<std::string>& uris, bool kept)
{
    // Needs a store: the order handlers test for one before they call, and a worker's list is
    // started only with one.
    const auto* decisions = store();
    const auto& inScope = scope();
    std::vector<std::string> changed;
    std::vector<DecisionAssetListModel::Entry> placed;
    for (const std::string& uri : uris) {
        if (!inScope.contains(std::string_view(uri)))
            continue;
        // Named as changed even if the store no longer has it in this list; that is how a row
        // leaves. With a and b in scope and only a still kept, `changed` is a, b and `placed` is
        // a: b's row goes and a takes its place anew.
        changed.push_back(uri);
        sources::DedupAssetRef asset = kept ? decisions->keptAsset(uri) : decisions->rejectedAsset(uri);
        if (!asset)
            continue;
        std::optional<int> rating = kept ? decisions::storedRating(keptRating(uri)) : std::nullopt;
        placed.push_back({std::move(asset), {}, rating});
    }
    // Spares the pass over the rows when none of the named photos is in the scope.
    if (changed.empty())
        return {};
    // Must come before `placed` is moved into the call below.
    if (kept)
        m_keptElsewhere += countElsewhere(placed);
    return list.applyChanges(changed, std::move(placed),
                             [decisions](const std::string& uri) { return decisions->orderNumber(uri); });
}

void DecisionRailsController::announceKeptFolderPhotos()
{
    // keptWhatsThisText() reads the stored flag, so the text changes exactly when the signal is
    // sent.
    if (const bool folder = keepsFolderPhotos(); folder != m_keptFolderPhotos) {
        m_keptFolderPhotos = folder;
        Q_EMIT keptWhatsThisTextChanged();
    }
}

bool DecisionRailsController::keepsFolderPhotos() const
{
    const QString folders(sources::foldersSourceId);
    // One kept photo from elsewhere is enough for the library wording: two folder photos and one
    // library photo give a count of 1 and so false.
    if (m_kept->count() > 0)
        return m_keptElsewhere == 0;
    // With nothing kept, the scope's first photo speaks for all of it; a scope given by name has
    // only uris, so there the prefix decides.
    if (m_scopeAssets && !m_scopeAssets->empty())
        return m_scopeAssets->front() && m_scopeAssets->front()->typeId() == folders;
    return m_namedScope && !m_namedScope->uris().empty() && isFolderURI(m_namedScope->uris().front());
}

QString DecisionRailsController::keptWhatsThisText() const
{
    return m_keptFolderPhotos ? QStringLiteral("Stay in their folder \u2014 undo from here")
                              : QStringLiteral("Stay in your library \u2014 undo from here");
}

std::optional<decisions::Rating> DecisionRailsController::keptRating(const std::string& uri) const
{
    // The group's other photos: as the store has them.
    if (m_liveKeptRatings && (!m_liveMembers || speaksForLive(uri))) {
        // A photo missing from the live ratings has none; the store is not asked in its place.
        const auto it = m_liveKeptRatings->find(uri);
        return it == m_liveKeptRatings->end() ? std::nullopt : std::optional(it->second);
    }
    // Asked for every kept photo of a refresh: the store itself, not a
    // service made per photo.
    const auto* decisions = store();
    if (!decisions)
        return std::nullopt;
    const std::optional<decisions::Rating> rating = decisions->rating(uri);
    // A reject is no rating of a kept photo, so it reads as none.
    return rating == decisions::Rating::Reject ? std::nullopt : rating;
}

void DecisionRailsController::setDarkRails(bool value)
{
    if (value == m_darkRails)
        return;
    m_darkRails = value;
    Q_EMIT darkRailsChanged();
}

bool DecisionRailsController::isCommitting() const
{
    return m_services.session && m_services.session->commits().isCommitting();
}

void DecisionRailsController::undoReject(const QString& uri)
{
    if (isCommitting())
        return;
    const sources::DedupAssetRef asset = m_rejected->asset(uri);
    // With a handler set, the store is left alone even when the uri is not in the list; then
    // nothing happens at all.
    if (m_onUndo) {
        if (asset)
            m_onUndo(asset);
        return;
    }
    // The store takes the mark off the photo's record.
    if (m_services.session)
        session::ReviewService(session::ReviewService::partsOf(*m_services.session)).withdrawRejected(uri.toStdString());
}

void DecisionRailsController::undoKeep(const QString& uri)
{
    if (isCommitting())
        return;
    const sources::DedupAssetRef asset = m_kept->asset(uri);
    if (m_onUndoKeep) {
        if (asset)
            m_onUndoKeep(asset);
        return;
    }
    // No row is removed here: the list follows when the store reports its changed order.
    if (m_services.session)
        session::ReviewService(session::ReviewService::partsOf(*m_services.session)).withdrawKept(uri.toStdString());
}

void DecisionRailsController::setShowRejectedSheet(bool value)
{
    if (value == m_showRejectedSheet)
        return;
    m_showRejectedSheet = value;
    Q_EMIT showRejectedSheetChanged();
    announceState();
}

void DecisionRailsController::setShowKeptSheet(bool value)
{
    if (value == m_showKeptSheet)
        return;
    m_showKeptSheet = value;
    Q_EMIT showKeptSheetChanged();
    announceState();
}

bool DecisionRailsController::isBusy() const
{
    // Three causes may overlap, which is why announceState() compares with the last value sent:
    // opening the kept sheet over the rejected one sends no second signal.
    return m_showRejectedSheet || m_showKeptSheet || m_commitFlow->isBusy();
}

void DecisionRailsController::announceState()
{
    if (isBusy() != m_announcedBusy) {
        // Stored before the signal, so a handler that opens or closes a sheet compares with the
        // current value.
        m_announcedBusy = isBusy();
        Q_EMIT isBusyChanged();
    }
}

} // namespace pq::ui::rails
