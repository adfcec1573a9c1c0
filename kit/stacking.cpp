// Burst and near-duplicate stacking and isolated events.
#include <algorithm>
#include <unordered_map>

#include "kit/assetculling.h"

namespace pq::kit {

StackingParameters StackingParameters::defaults()
{
    using namespace AssetCulling;
    // Matched by position, as in ReviewPlanOptions::stackingParameters(); a change to the field
    // order must reach both.
    return StackingParameters{defaultBurstTimeGap,
                              defaultBurstLooseTimeGap,
                              defaultBurstSimilarityThreshold,
                              defaultBurstIsolatedTimeGap,
                              defaultBurstIsolationNeighborGap,
                              defaultBurstPreviousContinuationGap,
                              defaultBurstPreviousContinuationThreshold,
                              defaultBurstHeadDriftSlack};
}

namespace AssetCulling {

namespace {

// Prints older than revision 2 live on a much larger distance scale.
constexpr double kOldRevisionScale = 20;

// A square photo is compatible with both other orientations, so it can serve as head for either.
enum class Orientation { portrait, landscape, square };

// What the chaining reads of a photo, read once per operation: every photo is
// compared several times and each interface read is a virtual call.
struct Photo {
    // Points into the list given to photosOf, which must outlive the photos and stay unchanged
    // while they are in use.
    const AssetRef* asset;
    double date;
    std::shared_ptr<const ImageInfo> info;
    Orientation orientation;
};

Photo photoOf(const AssetRef& asset)
{
    const double ratio = asset->aspectRatio();
    // A ratio that is not a number is neither portrait nor landscape.
    const Orientation o = ratio < 1.0 ? Orientation::portrait
                          : ratio > 1.0 ? Orientation::landscape
                                        : Orientation::square;
    return Photo{&asset, asset->creationDate().seconds, asset->imageInfo(), o};
}

std::vector<Photo> photosOf(const AssetList& sorted)
{
    std::vector<Photo> photos;
    photos.reserve(sorted.size());
    for (const AssetRef& a : sorted)
        photos.push_back(photoOf(a));
    return photos;
}

using PhotoRun = std::pair<std::size_t, std::size_t>; // [begin, end) into the photos

// Needs photos sorted by date. A distance equal to `gap` already splits: dates 0, 5, 65, 70 with a
// gap of 60 give [0, 2) and [2, 4). The runs cover all photos without overlap, and no photos give
// no runs.
std::vector<PhotoRun> splitIntoRuns(const std::vector<Photo>& photos, double gap)
{
    std::vector<PhotoRun> runs;
    std::size_t begin = 0;
    for (std::size_t i = 1; i < photos.size(); ++i) {
        if (photos[i].date - photos[i - 1].date >= gap) {
            runs.emplace_back(begin, i);
            begin = i;
        }
    }
    if (!photos.empty())
        runs.emplace_back(begin, photos.size());
    return runs;
}

// Picks the time limit for a run from its own rhythm. If the median step is longer than timeGap,
// the photos were taken sparsely and isolatedTimeGap applies. With a timeGap of 3, steps of 0, 2,
// 4 and 12 leave 2, 4, 12, whose median 4 selects isolatedTimeGap.
double effectiveGap(const std::vector<Photo>& photos, PhotoRun run, const StackingParameters& p)
{
    if (run.second - run.first < 2)
        return p.timeGap;
    std::vector<double> gaps;
    gaps.reserve(run.second - run.first - 1);
    for (std::size_t i = run.first + 1; i < run.second; ++i) {
        const double gap = photos[i].date - photos[i - 1].date;
        // Photos with equal dates say nothing about the rhythm and would pull the median towards
        // 0.
        if (gap > 0)
            gaps.push_back(gap);
    }
    if (gaps.empty())
        return p.timeGap;
    std::sort(gaps.begin(), gaps.end());
    const std::size_t n = gaps.size();
    const double median = n % 2 ? gaps[n / 2] : (gaps[n / 2 - 1] + gaps[n / 2]) / 2;
    return median > p.timeGap ? p.isolatedTimeGap : p.timeGap;
}

// `undecided` means that no distance to the head could be had; chain() then goes by time alone.
enum class Verdict { yes, no, undecided };

std::optional<double> distance(const Photo& a, const Photo& b)
{
    return ImageInfo::featurePrintDistance(a.info.get(), b.info.get());
}

// Compares `e` with the group's head first. Within the threshold, only the time since the last
// photo counts. Slightly beyond it, the photo may still join if it follows quickly and resembles
// the last one, which lets a scene drift slowly. With a threshold of 10 and a slack of 2, a
// distance of 11 gets that second chance and 13 does not.
Verdict judge(const Photo& e, const Photo& ref, const Photo& last, double dt, double gap, const StackingParameters& p)
{
    const auto d = distance(e, ref);
    if (!d)
        return Verdict::undecided;
    // The head's revision sets the scale for all thresholds below; an unknown revision counts as a
    // current one.
    const double scale =
        ref.info && ref.info->featurePrintRevision && *ref.info->featurePrintRevision <= 1 ? kOldRevisionScale : 1.0;
    if (*d <= p.similarityThreshold * scale)
        return dt <= gap ? Verdict::yes : Verdict::no;
    if (dt <= p.previousContinuationGap && *d <= (p.similarityThreshold + p.headDriftSlack) * scale) {
        const auto dl = distance(e, last);
        // Not undecided: the head comparison has already put the photo beyond the threshold, so
        // time alone must not let it in.
        if (!dl)
            return Verdict::no;
        return *dl <= p.previousContinuationThreshold * scale && dt <= gap ? Verdict::yes : Verdict::no;
    }
    return Verdict::no;
}

// Chains one run; the groups are index ranges into the photos, since a run's
// groups are contiguous.
std::vector<PhotoRun> chain(const std::vector<Photo>& photos, PhotoRun run, const StackingParameters& p)
{
    std::vector<PhotoRun> groups;
    // startGroup reads the photo at run.first, which an empty run does not have.
    if (run.first == run.second)
        return groups;
    const double gap = effectiveGap(photos, run, p);

    constexpr std::size_t none = static_cast<std::size_t>(-1);
    std::size_t first = run.first;
    // The first member that is not landscape, and the first that is not
    // portrait: the head of a portrait photo and of a landscape one. Keeping
    // both makes the head search constant time.
    std::size_t firstNotLandscape = none;
    std::size_t firstNotPortrait = none;
    auto startGroup = [&](std::size_t i) {
        first = i;
        firstNotLandscape = photos[i].orientation != Orientation::landscape ? i : none;
        firstNotPortrait = photos[i].orientation != Orientation::portrait ? i : none;
    };
    startGroup(run.first);

    for (std::size_t i = run.first + 1; i < run.second; ++i) {
        const Photo& e = photos[i];
        const Photo& last = photos[i - 1];
        const double dt = e.date - last.date;

        // A square photo is compared with the first member, whatever its orientation.
        std::size_t head = first;
        if (e.orientation == Orientation::portrait)
            head = firstNotLandscape;
        else if (e.orientation == Orientation::landscape)
            head = firstNotPortrait;

        bool joins = false;
        // With no compatible member to compare against, closeness in time is enough. This uses the
        // plain timeGap, not the run's effective gap; a later photo is judged against the first
        // member instead.
        if (head == none && dt <= p.timeGap) {
            joins = true;
        } else {
            const Photo& ref = photos[head == none ? first : head];
            switch (judge(e, ref, last, dt, gap, p)) {
            case Verdict::yes: joins = true; break;
            case Verdict::no: joins = false; break;
            case Verdict::undecided: joins = dt <= p.looseTimeGap; break;
            }
        }

        if (joins) {
            // A joining photo can become the missing head. After a landscape photo, a portrait one
            // that joins on time alone is the head against which the next portrait photo is
            // compared.
            if (firstNotLandscape == none && e.orientation != Orientation::landscape)
                firstNotLandscape = i;
            if (firstNotPortrait == none && e.orientation != Orientation::portrait)
                firstNotPortrait = i;
        } else {
            // Closes the group just before `i`; the last group has no successor to close it, so
            // that happens after the loop.
            groups.emplace_back(first, i);
            startGroup(i);
        }
    }
    groups.emplace_back(first, run.second);
    return groups;
}

AssetList groupOf(const std::vector<Photo>& photos, PhotoRun range)
{
    AssetList group;
    group.reserve(range.second - range.first);
    for (std::size_t i = range.first; i < range.second; ++i)
        group.push_back(*photos[i].asset);
    return group;
}

} // namespace

// Photos with a burst identifier are grouped by it alone, however far apart in time. The others
// are split into runs and chained as if the burst photos were not there.
std::vector<AssetList> buildStacks(const AssetList& assets, const StackingParameters& parameters)
{
    const AssetList sorted = sortedByDate(assets);

    // Buckets in the order of their first member, so that the final sort
    // mostly finds them in place.
    std::vector<AssetList> groups;
    std::unordered_map<std::string, std::size_t> bucketIndex;
    AssetList rest;
    rest.reserve(sorted.size());
    for (const AssetRef& a : sorted) {
        auto burst = a->burstIdentifier();
        if (!burst) {
            rest.push_back(a);
            continue;
        }
        // The stored value is the index that the new bucket gets on the next lines. Indexes stay
        // valid as `groups` grows, and the sort comes only after the last lookup.
        auto [it, inserted] = bucketIndex.try_emplace(std::move(*burst), groups.size());
        if (inserted)
            groups.emplace_back();
        groups[it->second].push_back(a);
    }

    const std::vector<Photo> photos = photosOf(rest);
    for (const PhotoRun& run : splitIntoRuns(photos, parameters.isolationNeighborGap)) {
        for (const PhotoRun& g : chain(photos, run, parameters))
            groups.push_back(groupOf(photos, g));
    }

    // front() needs non-empty groups: a bucket receives its first photo as soon as it is made, and
    // chain() yields no empty range. It is also the earliest member, as the photos were sorted
    // beforehand.
    std::stable_sort(groups.begin(), groups.end(),
                     [](const AssetList& a, const AssetList& b) { return canonicallyBefore(*a.front(), *b.front()); });
    return groups;
}

AssetRef uncomparedJoin(const AssetList& group, double timeGap)
{
    // The chain's head search over the group again: a photo with no member
    // of compatible orientation before it, within the time gap of the last
    // one, joined without a judgement.
    const AssetList sorted = sortedByDate(group);
    bool headForPortrait = false;
    bool headForLandscape = false;
    double lastDate = 0;
    for (std::size_t i = 0; i < sorted.size(); ++i) {
        const Photo p = photoOf(sorted[i]);
        if (i > 0) {
            const bool hasHead = p.orientation == Orientation::portrait    ? headForPortrait
                                 : p.orientation == Orientation::landscape ? headForLandscape
                                                                           : true;
            // Matches chain() only if `timeGap` is the StackingParameters::timeGap the group was
            // built with. The first such photo is returned, null if there is none.
            if (!hasHead && p.date - lastDate <= timeGap)
                return sorted[i];
        }
        // Updated after the test, so that a photo never counts as its own head.
        headForPortrait = headForPortrait || p.orientation != Orientation::landscape;
        headForLandscape = headForLandscape || p.orientation != Orientation::portrait;
        lastDate = p.date;
    }
    return nullptr;
}

// Finds runs of at least two photos in which no photo joined another. Three photos chained as [0,
// 1), [1, 2), [2, 3) form one event of three; chained as [0, 2), [2, 3) they form none. Burst
// photos are left out first, as in buildStacks, so both see the same runs.
std::vector<AssetList> isolatedEvents(const AssetList& assets, const StackingParameters& parameters)
{
    AssetList rest;
    rest.reserve(assets.size());
    for (const AssetRef& a : assets) {
        if (!a->burstIdentifier())
            rest.push_back(a);
    }
    sortByDate(rest);

    const std::vector<Photo> photos = photosOf(rest);
    std::vector<AssetList> events;
    for (const PhotoRun& run : splitIntoRuns(photos, parameters.isolationNeighborGap)) {
        if (run.second - run.first < 2)
            continue;
        const auto groups = chain(photos, run, parameters);
        const bool allSingle =
            std::all_of(groups.begin(), groups.end(), [](const PhotoRun& g) { return g.second - g.first == 1; });
        if (allSingle)
            events.push_back(groupOf(photos, run));
    }
    return events;
}

} // namespace AssetCulling

} // namespace pq::kit
