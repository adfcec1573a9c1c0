/*
 * Groups photos into a tree of events. A build sorts a copy of the list, reads dates and locations
 * into parallel arrays, and cuts index runs of that list: by place when enough photos have a
 * location, then by time gap and calendar day, then, if asked, by scene. A target count next
 * bisects the largest runs or merges the cheapest boundaries. The remaining runs become nodes,
 * which are bisected further while they exceed the leaf size. The passes compare neighbours and
 * take them to be in date order, so the sort has to come first.
 */
#include "kit/eventclustering.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <queue>

#include "kit/calendar.h"

namespace pq::kit {

namespace {

int bucketOfFaceCount(std::size_t faces)
{
    // The buckets are 0, 1, 2 to 4, and 5 or more faces: going from 2 to 4 is no change, going
    // from 4 to 5 is one.
    if (faces <= 1)
        return static_cast<int>(faces);
    return faces <= 4 ? 2 : 3;
}

int bucketOf(const ImageInfo* info)
{
    // A photo without a record counts as one without faces.
    return info ? bucketOfFaceCount(info->faceRects.size()) : 0;
}

// True only when both records carry labels and the two sets share none.
bool sceneLabelsDisjoint(const ImageInfo* a, const ImageInfo* b)
{
    if (!a || !b || !a->sceneLabels || !b->sceneLabels || a->sceneLabels->empty() || b->sceneLabels->empty())
        return false;
    for (const std::string& label : *a->sceneLabels) {
        if (std::find(b->sceneLabels->begin(), b->sceneLabels->end(), label) != b->sceneLabels->end())
            return false;
    }
    return true;
}

// Entry at index q × (count − 1), rounded half away from zero; no
// interpolation. Reorders the values (selection, not a full sort).
std::optional<double> percentile(std::vector<double>& values, double share)
{
    if (values.empty())
        return std::nullopt;
    const double q = std::isnan(share) ? 0.0 : std::clamp(share, 0.0, 1.0);
    // With four values, a share of 0.5 gives 1.5, rounded to index 2, and 0.75 gives 2.25, also
    // index 2: both pick the third smallest.
    const auto index = static_cast<std::size_t>(std::round(q * static_cast<double>(values.size() - 1)));
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(index), values.end());
    return values[index];
}

// A contiguous run [begin, end) of the date-ordered list.
struct Run {
    std::size_t begin = 0;
    std::size_t end = 0;
    std::size_t size() const { return end - begin; }
};

} // namespace

const EventClusterOptions& EventClusterOptions::defaults()
{
    static const EventClusterOptions options{};
    return options;
}

int faceCountBucket(const DedupableAsset& asset)
{
    const auto info = asset.imageInfo();
    return bucketOf(info.get());
}

AssetClusterNode::AssetClusterNode(AssetList assets, std::vector<AssetClusterNode> children)
    : m_assets(std::move(assets))
    , m_children(std::move(children))
{
    // Sorting here makes front and back the earliest and latest photo, which startDate and endDate
    // rely on.
    AssetCulling::sortByDate(m_assets);
}

// Takes the list as already in canonical order and does not check it; the builder uses this for
// slices of its sorted list.
AssetClusterNode::AssetClusterNode(SortedTag, AssetList sortedAssets, std::vector<AssetClusterNode> children)
    : m_assets(std::move(sortedAssets))
    , m_children(std::move(children))
{
}

Date AssetClusterNode::startDate() const
{
    return m_assets.empty() ? Date::epoch() : m_assets.front()->creationDate();
}

Date AssetClusterNode::endDate() const
{
    return m_assets.empty() ? startDate() : m_assets.back()->creationDate();
}

namespace {

void collectLeaves(const AssetClusterNode& node, std::vector<const AssetClusterNode*>& out)
{
    // A node with children adds nothing itself, since its photos are reached through them. A
    // childless node without photos is left out.
    if (node.children().empty()) {
        if (!node.assets().empty())
            out.push_back(&node);
        return;
    }
    for (const AssetClusterNode& child : node.children())
        collectLeaves(child, out);
}

} // namespace

std::vector<const AssetClusterNode*> AssetClusterNode::leaves() const
{
    // The pointers refer to nodes inside this tree and hold only while it lives and is not changed
    // or moved.
    std::vector<const AssetClusterNode*> out;
    collectLeaves(*this, out);
    return out;
}

// One build over one sorted list. Every pass works on index runs of that
// list, so the assets are read through their virtual accessors once, and
// shared references are copied only into the nodes that hold them.
class EventClusterBuilder {
public:
    // The options are kept by reference and must outlive the builder; build() creates and runs it
    // within one expression.
    EventClusterBuilder(AssetList sorted, const EventClusterOptions& options)
        : m_options(options)
        , m_assets(std::move(sorted))
    {
        const std::size_t n = m_assets.size();
        m_dates.reserve(n);
        m_locations.reserve(n);
        for (const AssetRef& asset : m_assets) {
            m_dates.push_back(asset->creationDate().seconds);
            m_locations.push_back(asset->location());
        }
        m_infos.resize(n);
        m_infoRead.assign(n, 0);
    }

    AssetClusterNode run()
    {
        const std::size_t n = m_assets.size();
        std::size_t located = 0;
        for (const auto& location : m_locations)
            located += location.has_value();
        // Needs at least one photo, or this divides by zero; build() returns early for an empty
        // list.
        const double share = static_cast<double>(located) / static_cast<double>(n);

        std::vector<Run> places;
        // With 3 of 10 photos located the share is 0.3, and places are split only if the threshold
        // is at most 0.3. Otherwise the whole list goes on to the time pass as one run.
        if (m_options.locationCoverageThreshold <= share)
            places = splitByPlace(fillMissingLocations());
        else
            places.push_back(Run{0, n});

        std::vector<Run> segments;
        for (const Run& place : places)
            splitByTime(place, segments);

        if (m_options.refineByScene) {
            std::vector<Run> scenes;
            scenes.reserve(segments.size());
            for (const Run& segment : segments)
                splitByScene(segment, scenes);
            segments = std::move(scenes);
        }

        std::erase_if(segments, [](const Run& r) { return r.size() == 0; });

        if (m_options.targetCount)
            segments = fitToTargetCount(std::move(segments), *m_options.targetCount);

        std::vector<AssetClusterNode> nodes;
        nodes.reserve(segments.size());
        for (const Run& segment : segments)
            nodes.push_back(makeNode(segment));

        // A single leaf is the result itself. A single node that was bisected for its size still
        // gets a root above it.
        if (nodes.size() == 1 && nodes.front().isLeaf())
            return std::move(nodes.front());
        // The list is given away last, because makeNode copies its slices from it.
        return AssetClusterNode(AssetClusterNode::SortedTag{}, std::move(m_assets), std::move(nodes));
    }

private:
    const ImageInfo* info(std::size_t i)
    {
        // The flag is needed beside the pointer: a null record is a valid answer and must not be
        // asked for again.
        if (!m_infoRead[i]) {
            m_infos[i] = m_assets[i]->imageInfo();
            m_infoRead[i] = 1;
        }
        return m_infos[i].get();
    }

    int bucket(std::size_t i) { return bucketOf(info(i)); }

    // Between the assets' own locations; 0 when either has none.
    double locationDistance(std::size_t a, std::size_t b) const
    {
        const auto& la = m_locations[a];
        const auto& lb = m_locations[b];
        // A missing location thus adds nothing to a cut score or a merge cost.
        if (!la || !lb)
            return 0.0;
        return la->distanceTo(*lb);
    }

    // Assets without a location take the one nearest in time; the earlier
    // one when two are equally near.
    std::vector<std::optional<GeoLocation>> fillMissingLocations() const
    {
        const std::size_t n = m_assets.size();
        // Two parallel lists of the located photos: the times to search in and, at the same index,
        // the place to copy.
        std::vector<double> times;
        std::vector<const GeoLocation*> places;
        for (std::size_t i = 0; i < n; ++i) {
            if (m_locations[i]) {
                times.push_back(m_dates[i]);
                places.push_back(&*m_locations[i]);
            }
        }
        std::vector<std::optional<GeoLocation>> filled(n);
        if (times.empty())
            return filled;
        // The list is in date order, so the pairs are already sorted by time.
        for (std::size_t i = 0; i < n; ++i) {
            if (m_locations[i]) {
                filled[i] = m_locations[i];
                continue;
            }
            const double t = m_dates[i];
            const auto it = std::lower_bound(times.begin(), times.end(), t);
            std::size_t k;
            if (it == times.begin())
                k = 0;
            else if (it == times.end())
                k = times.size() - 1;
            else {
                k = static_cast<std::size_t>(it - times.begin());
                // Between times 100 and 160, a photo at 140 takes the later place (20 against 40),
                // while one at 130 is equally near to both and takes the earlier.
                if (!(times[k] - t < t - times[k - 1]))
                    k -= 1;
            }
            filled[i] = *places[k];
        }
        return filled;
    }

    std::vector<Run> splitByPlace(const std::vector<std::optional<GeoLocation>>& filled) const
    {
        const std::size_t n = m_assets.size();
        std::size_t present = 0;
        for (const auto& location : filled)
            present += location.has_value();
        if (n < 2 || present < 2)
            return {Run{0, n}};

        double target;
        if (m_options.targetCount) {
            target = static_cast<double>(*m_options.targetCount);
        } else {
            // Without a target count the expected number of events comes from the list's size: 400
            // photos at 80 per event give 5. Short lists count as 1.
            const std::int64_t perEvent = m_options.maxLeafSize > 0 ? m_options.maxLeafSize : 80;
            target = static_cast<double>(std::max<std::int64_t>(1, static_cast<std::int64_t>(n) / perEvent));
        }
        // In floating point: a huge target simply allows every chaining.
        const double allowed = std::max(target + 10.0, std::trunc(1.4 * target));

        // The reference is always the previous located asset, so each
        // asset's distance to it is the same for every radius.
        std::vector<double> step(n, 0.0);
        std::vector<char> hasReference(n, 0);
        const GeoLocation* reference = nullptr;
        for (std::size_t i = 0; i < n; ++i) {
            if (!filled[i])
                continue;
            if (reference) {
                hasReference[i] = 1;
                // Equal positions, common after the filling step, skip the trigonometry.
                step[i] = *reference == *filled[i] ? 0.0 : reference->distanceTo(*filled[i]);
            }
            reference = &*filled[i];
        }
        // Every asset joins the open segment, so it is never empty after the
        // first one.
        const auto startsSegment = [&](std::size_t i, double radius) {
            return i > 0 && hasReference[i] && step[i] > radius;
        };
        // Counts the segments a radius would give without building them, so that several radii can
        // be tried cheaply.
        const auto countFor = [&](double radius) {
            std::size_t count = 1;
            for (std::size_t i = 1; i < n; ++i)
                count += startsSegment(i, radius);
            return count;
        };

        const auto& radii = m_options.locationRadiiMeters;
        // Radii are tried in their listed order, and the first that gives few enough segments
        // wins. If none does, the last one is used, however many segments it makes. For a target
        // of 5, up to 15 are allowed; for 100, up to 140.
        double chosen = radii.empty() ? 1200.0 : radii.back();
        for (double radius : radii) {
            if (static_cast<double>(countFor(radius)) <= allowed) {
                chosen = radius;
                break;
            }
        }
        std::vector<Run> runs;
        std::size_t begin = 0;
        for (std::size_t i = 1; i < n; ++i) {
            if (startsSegment(i, chosen)) {
                runs.push_back(Run{begin, i});
                begin = i;
            }
        }
        // Closes the last segment, which no later cut would do.
        runs.push_back(Run{begin, n});
        return runs;
    }

    void splitByTime(const Run& run, std::vector<Run>& out)
    {
        if (run.size() < 2) {
            out.push_back(run);
            return;
        }
        std::vector<double> gaps;
        gaps.reserve(run.size() - 1);
        for (std::size_t i = run.begin + 1; i < run.end; ++i) {
            const double gap = m_dates[i] - m_dates[i - 1];
            // Photos with equal dates give no gap here; otherwise a long burst would pull both
            // percentiles down to zero.
            if (gap > 0)
                gaps.push_back(gap);
        }
        double threshold = m_options.minTimeGap;
        if (!gaps.empty()) {
            // percentile reorders gaps, which does no harm: only the values matter from here on,
            // and the cuts below read m_dates again.
            const double p50 = percentile(gaps, 0.5).value_or(0.0);
            const double p75 = percentile(gaps, 0.75).value_or(0.0);
            // Gaps of 60, 60, 120 and 600 seconds give 120 for both percentiles, so the threshold
            // is max(480, 210) = 480 before the limits, and only the 600 gap exceeds it.
            threshold = std::max(4.0 * p50, 1.75 * p75);
            if (threshold > m_options.maxTimeGap)
                threshold = m_options.maxTimeGap;
            // Applied after the upper limit, so the minimum wins if the two options contradict
            // each other.
            if (threshold < m_options.minTimeGap)
                threshold = m_options.minTimeGap;
        }
        std::size_t begin = run.begin;
        for (std::size_t i = run.begin + 1; i < run.end; ++i) {
            const double gap = m_dates[i] - m_dates[i - 1];
            // A change of calendar day cuts however short the gap is, so photos taken on either
            // side of midnight are parted.
            if (gap > threshold || !calendar::sameDay(Date{m_dates[i - 1]}, Date{m_dates[i]})) {
                out.push_back(Run{begin, i});
                begin = i;
            }
        }
        out.push_back(Run{begin, run.end});
    }

    bool differsFromAnchor(std::size_t x, std::size_t anchor)
    {
        const ImageInfo* a = info(x);
        const ImageInfo* b = info(anchor);
        const auto distance = ImageInfo::featurePrintDistance(a, b);
        // With a multiplier of 1.2, distances above 0.6 count as a new scene. Without a distance
        // the decision falls to face counts and labels, where those options are on.
        if (distance && *distance > m_options.sceneDistanceMultiplier * 0.5)
            return true;
        if (m_options.includeFaceCount && bucketOf(a) != bucketOf(b))
            return true;
        return m_options.includeSceneLabels && sceneLabelsDisjoint(a, b);
    }

    void splitByScene(const Run& run, std::vector<Run>& out)
    {
        // Runs of one or two photos are never cut by scene.
        if (run.size() < 3) {
            out.push_back(run);
            return;
        }
        std::size_t begin = run.begin;
        // The anchor is the first photo of the open run. Comparing with it rather than with the
        // previous photo lets a slow drift of the scene add up to a cut.
        std::size_t anchor = run.begin;
        for (std::size_t x = run.begin + 1; x < run.end; ++x) {
            const double gap = m_dates[x] - m_dates[x - 1];
            // Size of the open run before x, so a cut cannot leave a run below the minimum behind
            // it; the last run may still be shorter.
            const auto members = static_cast<std::int64_t>(x - begin);
            // The cheap conditions first: the feature distance is read only
            // where a cut is otherwise allowed.
            if (members >= m_options.sceneMinMembers && gap > m_options.sceneMinGap && differsFromAnchor(x, anchor)) {
                out.push_back(Run{begin, x});
                begin = x;
                anchor = x;
            }
        }
        out.push_back(Run{begin, run.end});
    }

    // Score of cutting before asset i.
    double cutScore(std::size_t i)
    {
        // Needs i of at least 1, as it looks at the photo before.
        const double gap = std::max(m_dates[i] - m_dates[i - 1], 0.0);
        // One point per minute and per 25 metres: a 10 minute gap scores 10 and 500 metres score
        // 20. Distance stops counting at 1000 metres (40 points), and a change of face bucket
        // weighs as much as 10 minutes.
        return gap / 60.0 + std::min(locationDistance(i - 1, i) / 25.0, 40.0) + (bucket(i - 1) != bucket(i) ? 10.0 : 0.0);
    }

    // Cuts before the highest score. Of equal scores the one nearest the
    // middle wins (the earliest of equally near ones): taking the first would
    // peel one photo per level off runs of equal gaps (equal dates, time
    // lapses), making the tree as deep as the run and its size quadratic.
    std::pair<Run, Run> bisect(const Run& run)
    {
        // Needs a run of at least two photos, which both callers check. The cut then lies strictly
        // inside, so neither half is empty.
        std::size_t best = run.begin + 1;
        double bestScore = cutScore(best);
        // Twice the distance from the middle, in whole numbers.
        const auto offCentre = [&](std::size_t i) {
            // In a run of 5, cuts after 2 and after 3 photos are both 1 off centre, and the strict
            // comparison below keeps the earlier one.
            const std::size_t twice = 2 * (i - run.begin);
            return twice > run.size() ? twice - run.size() : run.size() - twice;
        };
        for (std::size_t i = run.begin + 2; i < run.end; ++i) {
            const double score = cutScore(i);
            if (score > bestScore || (score == bestScore && offCentre(i) < offCentre(best))) {
                best = i;
                bestScore = score;
            }
        }
        return {Run{run.begin, best}, Run{best, run.end}};
    }

    std::vector<Run> fitToTargetCount(std::vector<Run> segments, std::int64_t target)
    {
        // A target below 1 leaves the segments as the earlier passes made them.
        if (target < 1)
            return segments;
        const auto k = static_cast<std::size_t>(target);

        if (segments.size() < k) {
            // Largest first; of equal sizes the earliest.
            const auto smaller = [](const Run& a, const Run& b) {
                // The queue hands out its greatest element, so among equal sizes the later run has
                // to rank as the smaller.
                return a.size() != b.size() ? a.size() < b.size() : a.begin > b.begin;
            };
            std::priority_queue<Run, std::vector<Run>, decltype(smaller)> queue(smaller, std::move(segments));
            while (queue.size() < k) {
                const Run largest = queue.top();
                // Once the largest run is a single photo nothing can be split, and the result
                // stays below the target.
                if (largest.size() < 2)
                    break;
                queue.pop();
                const auto [first, second] = bisect(largest);
                queue.push(first);
                queue.push(second);
            }
            segments.clear();
            while (!queue.empty()) {
                // Runs leave the queue by size, not by date; the sort at the end restores their
                // order.
                segments.push_back(queue.top());
                queue.pop();
            }
        } else if (segments.size() > k) {
            // A merge never changes the cost of any other boundary, so the
            // merges take the cheapest boundaries in order, the earliest of
            // equal costs first.
            const std::size_t boundaries = segments.size() - 1;
            std::vector<double> cost(boundaries);
            for (std::size_t j = 0; j < boundaries; ++j) {
                const std::size_t a = segments[j].end - 1;
                const std::size_t b = segments[j + 1].begin;
                const double gap = std::max(m_dates[b] - m_dates[a], 0.0);
                // Built like cutScore but with other weights: distance counts up to 2000 metres
                // (80 points) and a change of face bucket adds 15.
                const double c = gap / 60.0 + std::min(locationDistance(a, b) / 25.0, 80.0) + (bucket(a) != bucket(b) ? 15.0 : 0.0);
                // NaN would break the ordering that the sort below depends on; as infinity, such a
                // boundary is among the last to be merged.
                cost[j] = std::isnan(c) ? std::numeric_limits<double>::infinity() : c;
            }
            std::vector<std::size_t> order(boundaries);
            for (std::size_t j = 0; j < boundaries; ++j)
                order[j] = j;
            // Each merge removes one boundary, so going from 7 segments to 4 takes the 3 cheapest
            // boundaries.
            const std::size_t merges = segments.size() - k;
            std::partial_sort(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(merges), order.end(),
                              [&](std::size_t x, std::size_t y) { return cost[x] != cost[y] ? cost[x] < cost[y] : x < y; });
            std::vector<char> merged(boundaries, 0);
            for (std::size_t m = 0; m < merges; ++m)
                merged[order[m]] = 1;
            std::vector<Run> result;
            result.reserve(k);
            // Neighbouring merges chain: with boundaries 0 and 1 both marked, the open run grows
            // over three segments before it is stored.
            Run open = segments.front();
            for (std::size_t j = 0; j < boundaries; ++j) {
                if (merged[j]) {
                    open.end = segments[j + 1].end;
                } else {
                    result.push_back(open);
                    open = segments[j + 1];
                }
            }
            result.push_back(open);
            segments = std::move(result);
        }
        // Runs of the date-ordered list: their order by first asset is their
        // order by position.
        std::sort(segments.begin(), segments.end(), [](const Run& a, const Run& b) { return a.begin < b.begin; });
        return segments;
    }

    AssetList slice(const Run& run) const
    {
        // Copies shared references, not photos, so parent and child nodes point to the same
        // assets.
        return AssetList(m_assets.begin() + static_cast<std::ptrdiff_t>(run.begin),
                         m_assets.begin() + static_cast<std::ptrdiff_t>(run.end));
    }

    AssetClusterNode makeNode(const Run& run)
    {
        std::vector<AssetClusterNode> children;
        // A maximum below 1 turns this splitting off. Otherwise a node keeps its whole run while
        // its two children share it between them, and the recursion ends because each half is
        // smaller.
        if (m_options.maxLeafSize >= 1 && run.size() > static_cast<std::size_t>(m_options.maxLeafSize)) {
            const auto [first, second] = bisect(run);
            children.reserve(2);
            children.push_back(makeNode(first));
            children.push_back(makeNode(second));
        }
        return AssetClusterNode(AssetClusterNode::SortedTag{}, slice(run), std::move(children));
    }

    const EventClusterOptions& m_options;
    AssetList m_assets;
    std::vector<double> m_dates;
    std::vector<std::optional<GeoLocation>> m_locations;
    // Records are read on first need: many builds never look at them.
    std::vector<std::shared_ptr<const ImageInfo>> m_infos;
    std::vector<char> m_infoRead;
};

AssetClusterNode AssetClusterNode::build(const AssetList& assets, const EventClusterOptions& options)
{
    // Sorting a copy leaves the caller's list in its own order.
    AssetList sorted = assets;
    AssetCulling::sortByDate(sorted);
    if (sorted.empty())
        return AssetClusterNode();
    return EventClusterBuilder(std::move(sorted), options).run();
}

} // namespace pq::kit
