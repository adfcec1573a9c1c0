// The keeper choice of a stack and its cover picks.
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "kit/assetculling.h"

namespace pq::kit::AssetCulling {

namespace {

// Wider than this (width over height) is shown as a wide picture and kept
// beside the best photo.
constexpr double kWideAspectRatio = 2.2;

struct Score {
    double aesthetics;
    double faceCaptureQuality;
    double quality;
    double date;
};

constexpr double kLowest = -std::numeric_limits<double>::infinity();

// A value that is not a number compares false both ways, so the first photo
// holding one would beat every real score: it ranks lowest instead.
double ranked(double value)
{
    return std::isnan(value) ? kLowest : value;
}

Score scoreOf(const DedupableAsset& asset)
{
    const auto info = asset.imageInfo();
    return Score{ranked(info && info->aestheticsScore ? *info->aestheticsScore : kLowest),
                 ranked(info && info->faceCaptureQuality ? *info->faceCaptureQuality : kLowest),
                 ranked(info ? info->qualityScore : 0.0),
                 ranked(asset.creationDate().seconds)};
}

// The first key in which two scores differ decides.
bool ranksHigher(const Score& a, const Score& b)
{
    if (a.aesthetics != b.aesthetics)
        return a.aesthetics > b.aesthetics;
    if (a.faceCaptureQuality != b.faceCaptureQuality)
        return a.faceCaptureQuality > b.faceCaptureQuality;
    if (a.quality != b.quality)
        return a.quality > b.quality;
    return a.date > b.date;
}

AssetRef bestByScore(AssetList candidates)
{
    if (candidates.empty())
        return nullptr;
    sortByDate(candidates);
    AssetRef best = candidates.front();
    Score bestScore = scoreOf(*best);
    for (std::size_t i = 1; i < candidates.size(); ++i) {
        const Score s = scoreOf(*candidates[i]);
        if (ranksHigher(s, bestScore)) {
            best = candidates[i];
            bestScore = s;
        }
    }
    return best;
}

// The last in canonical order; of equivalent photos the last given.
AssetRef newest(const AssetList& candidates)
{
    AssetRef best;
    for (const AssetRef& c : candidates) {
        if (!best || !canonicallyBefore(*c, *best))
            best = c;
    }
    return best;
}

template<typename Predicate>
AssetList filtered(const AssetList& assets, Predicate keep)
{
    AssetList out;
    for (const AssetRef& a : assets) {
        if (keep(*a))
            out.push_back(a);
    }
    return out;
}

// The photos of the orientation of `joined` (its side), and the others: the
// first photo's side with the squares, which were compared with the first.
std::array<AssetList, 2> orientationSides(const AssetList& members, const DedupableAsset& joined)
{
    const bool portrait = joined.aspectRatio() < 1.0;
    std::array<AssetList, 2> sides;
    for (const AssetRef& a : members) {
        const double ratio = a->aspectRatio();
        sides[(portrait ? ratio < 1.0 : ratio > 1.0) ? 1 : 0].push_back(a);
    }
    return sides;
}

// A side whose photos were all rejected, in a stack with a photo left, needs
// no keeper: each of them was seen.
bool needsKeeper(const AssetList& side, bool stackHasVisible, const PhotoMarks& marks)
{
    return !side.empty()
        && (!stackHasVisible
            || std::any_of(side.begin(), side.end(), [&](const AssetRef& a) { return !marks.isHidden(*a); }));
}

bool anyVisible(const AssetList& assets, const PhotoMarks& marks)
{
    return std::any_of(assets.begin(), assets.end(), [&](const AssetRef& a) { return !marks.isHidden(*a); });
}

} // namespace

AssetRef pickKeeper(const AssetList& assets, const PhotoMarks& marks)
{
    if (assets.empty())
        return nullptr;
    if (auto pick = bestByScore(filtered(assets, [&](const DedupableAsset& a) { return marks.isFavorite(a); })))
        return pick;
    if (auto pick = newest(filtered(assets, [](const DedupableAsset& a) { return a.prefersAsKeeper(); })))
        return pick;
    if (auto pick = newest(filtered(assets, [](const DedupableAsset& a) { return a.isSourceFavorite(); })))
        return pick;
    if (auto pick = bestByScore(filtered(assets, [](const DedupableAsset& a) {
            const auto info = a.imageInfo();
            return info && info->aestheticsScore.has_value();
        })))
        return pick;
    if (auto pick = bestByScore(filtered(assets, [](const DedupableAsset& a) {
            const auto info = a.imageInfo();
            return info && info->qualityScore > 0.0;
        })))
        return pick;
    return newest(assets);
}

AssetList coverPicks(const AssetList& members, const PhotoMarks& marks)
{
    if (members.size() < 2)
        return members;
    AssetList pool = filtered(members, [&](const DedupableAsset& a) { return !marks.isHidden(a); });
    if (pool.empty())
        pool = members;
    const AssetRef first = pickKeeper(pool, marks);
    const AssetRef wide = pickKeeper(filtered(pool, [](const DedupableAsset& a) {
        return a.isPanorama() || a.aspectRatio() > kWideAspectRatio;
    }), marks);
    if (wide && wide != first)
        return canonicallyBefore(*wide, *first) ? AssetList{wide, first} : AssetList{first, wide};
    return {first};
}

AssetList chainedCoverPicks(const AssetList& group, double timeGap, const PhotoMarks& marks)
{
    const AssetRef joined = uncomparedJoin(group, timeGap);
    if (!joined)
        return coverPicks(group, marks);
    const bool visible = anyVisible(group, marks);
    AssetList picks;
    for (const AssetList& side : orientationSides(group, *joined)) {
        if (!needsKeeper(side, visible, marks))
            continue;
        const AssetList sidePicks = coverPicks(side, marks);
        picks.insert(picks.end(), sidePicks.begin(), sidePicks.end());
    }
    sortByDate(picks);
    return picks;
}

AssetList withKeeperOfEachOrientation(const AssetList& members, const AssetList& recommended, double timeGap,
                                     const PhotoMarks& marks)
{
    const AssetRef joined = uncomparedJoin(members, timeGap);
    if (!joined)
        return recommended;
    const bool visible = anyVisible(members, marks);
    AssetList picks = recommended;
    bool added = false;
    for (const AssetList& side : orientationSides(members, *joined)) {
        const bool kept = std::any_of(side.begin(), side.end(), [&](const AssetRef& a) {
            return std::find(recommended.begin(), recommended.end(), a) != recommended.end();
        });
        if (kept || !needsKeeper(side, visible, marks))
            continue;
        const AssetList sidePicks = coverPicks(side, marks);
        picks.insert(picks.end(), sidePicks.begin(), sidePicks.end());
        added = true;
    }
    if (added)
        sortByDate(picks);
    return picks;
}

} // namespace pq::kit::AssetCulling
