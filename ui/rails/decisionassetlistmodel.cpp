/*
 * Keeps an ordered list of photos without repeated uris and shows all of it, or a prefix of it, as
 * model rows. The list is the model's own or that of another model it follows. New lists are
 * turned into row removals, insertions and moves by applyRows(), so that views keep the rows that
 * survive, while applyChanges() places a known set of changed photos without diffing the rest.
 * Each path changes the rows first and then calls announce(), whose listChanged signal makes
 * following models take their prefix again.
 */
#include "ui/rails/decisionassetlistmodel.h"

#include <algorithm>
#include <bit>
#include <numeric>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace pq::ui::rails {

namespace {

// The positions in `sequence` (distinct values) of one longest increasing
// subsequence: the rows that keep their relative order and need no move.
std::vector<bool> longestIncreasingRun(const std::vector<int>& sequence)
{
    // tails[k] is the index of the smallest value that ends an increasing run of length k + 1, and
    // previous[] links each element to the one before it in its run. For {2, 0, 1, 3} tails ends
    // as the indexes {1, 2, 3}, and walking back from 3 keeps all but the first element.
    std::vector<int> tails;
    std::vector<int> previous(sequence.size(), -1);
    for (int i = 0; i < int(sequence.size()); ++i) {
        const auto place = std::lower_bound(tails.begin(), tails.end(), sequence[i],
                                            [&sequence](int index, int value) { return sequence[index] < value; });
        if (place != tails.begin())
            previous[i] = *(place - 1);
        if (place == tails.end())
            tails.push_back(i);
        else
            *place = i;
    }
    std::vector<bool> kept(sequence.size(), false);
    for (int i = tails.empty() ? -1 : tails.back(); i >= 0; i = previous[i])
        kept[i] = true;
    return kept;
}

std::optional<int> ratingOf(const QVariant& value)
{
    bool ok = false;
    const int rating = value.toInt(&ok);
    // A uri missing from the map gives an invalid value, and a value that does not convert to an
    // integer clears ok; both mean "no rating", which differs from a rating of 0.
    return ok && value.isValid() ? std::optional<int>(rating) : std::nullopt;
}

} // namespace

DecisionAssetListModel::SourceCounts DecisionAssetListModel::countSources(const std::vector<Entry>& list)
{
    SourceCounts counts;
    for (const Entry& entry : list) {
        if (!entry.asset)
            continue;
        SourceCount& source = counts[entry.asset->typeId()];
        // The first asset met of a type becomes its sample. Entries that have only a uri are not
        // counted.
        if (source.count++ == 0)
            source.sample = entry.asset;
    }
    return counts;
}

namespace {

void countIn(DecisionAssetListModel::SourceCounts& counts, const DecisionAssetListModel::Entry& entry)
{
    if (!entry.asset)
        return;
    auto& source = counts[entry.asset->typeId()];
    if (source.count++ == 0)
        source.sample = entry.asset;
}

void countOut(DecisionAssetListModel::SourceCounts& counts, const DecisionAssetListModel::Entry& entry)
{
    if (!entry.asset)
        return;
    const auto found = counts.find(entry.asset->typeId());
    // A type leaves the map with its last entry, so a source in the map has a count of at least
    // one. Until then its sample stays as it is.
    if (found != counts.end() && --found->second.count == 0)
        counts.erase(found);
}

} // namespace

DecisionAssetListModel::DecisionAssetListModel(QObject* parent)
    : QAbstractListModel(parent)
{
}

DecisionAssetListModel::~DecisionAssetListModel() = default;

const std::vector<DecisionAssetListModel::Entry>& DecisionAssetListModel::entries() const
{
    // A follower reads the source's whole list, not the prefix the source shows, so its own limit
    // is independent of the source's.
    if (m_source)
        return m_source->entries();
    // Without a limit m_rows is the list itself and m_all is not used; with a limit m_all holds
    // the whole list and m_rows its beginning.
    return m_limit < 0 ? m_rows : m_all;
}

void DecisionAssetListModel::setAssets(const sources::DedupAssetList& assets, const RatingLookup& ratingFor)
{
    std::vector<Entry> list;
    list.reserve(assets.size());
    for (const auto& asset : assets) {
        // Null assets are left out, so the list can be shorter than the input. An empty ratingFor
        // leaves the ratings unset.
        if (!asset)
            continue;
        list.push_back({asset, {}, ratingFor ? ratingFor(asset->uri()) : std::nullopt});
    }
    replaceList(std::move(list));
}

void DecisionAssetListModel::setUris(const QStringList& uris, const QVariantMap& ratings)
{
    std::vector<Entry> list;
    list.reserve(uris.size());
    for (const QString& uri : uris)
        list.push_back({nullptr, uri.toStdString(), ratingOf(ratings.value(uri))});
    replaceList(std::move(list));
}

void DecisionAssetListModel::replaceList(std::vector<Entry> list)
{
    if (m_source) {
        qWarning("DecisionAssetListModel: a model that follows another takes no list of its own");
        return;
    }
    const auto& current = entries();
    // An identical list, down to asset pointers and ratings, ends here without any signal.
    const bool same = list.size() == current.size()
                      && std::equal(list.begin(), list.end(), current.begin(), [](const Entry& a, const Entry& b) {
                             return a.asset == b.asset && a.rating == b.rating && a.uri() == b.uri();
                         });
    if (same)
        return;
    if (m_limit < 0) {
        applyRows(std::move(list));
    } else {
        m_all = std::move(list);
        // Repeats must go before the prefix is cut, or they would use up places under the limit
        // and be counted as hidden. In the other branch applyRows() drops them itself.
        dropRepeats(m_all);
        showPrefix();
    }
    // Counted from the stored list rather than the argument, since repeats may have been dropped
    // on the way.
    m_sources = countSources(entries());
    announce(true);
}

void DecisionAssetListModel::adoptList(std::vector<Entry> list, SourceCounts counts)
{
    if (m_source) {
        qWarning("DecisionAssetListModel: a model that follows another takes no list of its own");
        return;
    }
    // A few rows among many new ones: diffed, each run of new rows goes in
    // on its own and is placed by a walk of the rows (thousands of runs over
    // a list of tens of thousands: a turn of a few hundred milliseconds).
    // The few rows leave and the whole list comes in as one insert instead.
    const std::size_t held = entries().size();
    // Diffs when the list is short or when the held rows exceed a quarter of it. Against 40,000
    // new entries, 15,000 held rows are diffed (60,000 > 40,000), while 100 are replaced whole if
    // 40,000 is above mostDiffedWhole. The diff path ignores the given counts, as replaceList()
    // makes its own.
    if (held > 0 && (list.size() <= mostDiffedWhole || held * 4 > list.size())) {
        replaceList(std::move(list));
        return;
    }
    // Reached with an empty list only when nothing is held either; an insert of no rows would have
    // a last row before its first.
    if (list.empty())
        return;
    if (m_limit < 0) {
        if (held > 0) {
            beginRemoveRows(QModelIndex(), 0, int(held) - 1);
            m_rows.clear();
            endRemoveRows();
        }
        beginInsertRows(QModelIndex(), 0, int(list.size()) - 1);
        // The list goes in as given, so it must have no repeated uris, and the counts must match
        // it.
        m_rows = std::move(list);
        endInsertRows();
    } else {
        m_all = std::move(list);
        showPrefix();
    }
    m_sources = std::move(counts);
    announce(true);
}

void DecisionAssetListModel::setLimit(int limit)
{
    // Every negative limit becomes -1, the one value for "no limit".
    limit = std::max(limit, -1);
    if (limit == m_limit)
        return;
    // Up to now the rows were the whole list; they are saved before showPrefix() cuts them, or the
    // hidden part would be lost.
    if (!m_source && m_limit < 0)
        m_all = m_rows;
    m_limit = limit;
    showPrefix();
    // The rows hold the whole list again by now, so the second copy can go. Clearing it before
    // showPrefix() would empty the model.
    if (m_limit < 0)
        m_all.clear();
    Q_EMIT limitChanged();
    // A new limit alters what is shown and hidden, not the list, so followers get no listChanged.
    announce(false);
}

int DecisionAssetListModel::hiddenCount() const
{
    // With a limit of 9, a list of 12 hides 3 and a list of 5 hides none.
    return m_limit < 0 ? 0 : std::max(0, count() - m_limit);
}

void DecisionAssetListModel::setSource(DecisionAssetListModel* source)
{
    if (source == m_source)
        return;
    if (source == this) {
        qWarning("DecisionAssetListModel: a model cannot follow itself");
        return;
    }
    // Both connections to the earlier source go first; otherwise its changes would keep refreshing
    // a model that no longer follows it.
    QObject::disconnect(m_sourceConnection);
    QObject::disconnect(m_sourceGoneConnection);
    m_source = source;
    if (source) {
        const auto follow = [this] {
            showPrefix();
            announce(true);
        };
        m_sourceConnection = connect(source, &DecisionAssetListModel::listChanged, this, follow);
        // By the time it is destroyed the pointer reads null: the rows go.
        m_sourceGoneConnection = connect(source, &QObject::destroyed, this, follow);
    }
    showPrefix();
    Q_EMIT sourceChanged();
    announce(true);
}

void DecisionAssetListModel::announce(bool listChangedNow)
{
    const int newCount = count();
    const int newHidden = hiddenCount();
    // Both known values are updated before the first signal, so a slot that leads back here
    // compares with the current numbers and does not repeat a signal.
    const bool countMoved = std::exchange(m_knownCount, newCount) != newCount;
    const bool hiddenMoved = std::exchange(m_knownHidden, newHidden) != newHidden;
    if (countMoved)
        Q_EMIT countChanged();
    if (hiddenMoved)
        Q_EMIT hiddenCountChanged();
    if (listChangedNow)
        Q_EMIT listChanged();
}

void DecisionAssetListModel::showPrefix()
{
    // With neither a source nor a limit this reads m_all, so a caller in that state must have the
    // list there, as setLimit() does when it lifts a limit.
    const auto& all = m_source ? m_source->entries() : m_all;
    const std::size_t shown = m_limit < 0 ? all.size() : std::min(all.size(), std::size_t(m_limit));
    applyRows(std::vector<Entry>(all.begin(), all.begin() + std::ptrdiff_t(shown)));
}

void DecisionAssetListModel::dropRepeats(std::vector<Entry>& list)
{
    std::unordered_set<std::string_view> seen;
    seen.reserve(list.size());
    std::vector<bool> repeated(list.size(), false);
    bool any = false;
    for (std::size_t i = 0; i < list.size(); ++i) {
        // Repeats are only marked in this pass, because the set holds views of the entries' uris,
        // and erasing would move the entries under them.
        if (!seen.insert(list[i].uri()).second)
            any = repeated[i] = true;
    }
    if (!any)
        return;
    std::size_t index = 0;
    // The predicate counts along with the entries, which erase_if visits once each, in order.
    std::erase_if(list, [&](const Entry&) { return repeated[index++]; });
}

void DecisionAssetListModel::applyRows(std::vector<Entry> next)
{
    // Each uri by its place in the new list; a repeat keeps the first.
    std::unordered_map<std::string_view, int> targetOf;
    targetOf.reserve(next.size());
    for (int i = 0; i < int(next.size()); ++i) {
        // The keys are views into the entries of `next`, so dropping repeats, which moves entries,
        // calls for building the map again.
        if (!targetOf.emplace(next[std::size_t(i)].uri(), i).second) {
            dropRepeats(next);
            targetOf.clear();
            for (int j = 0; j < int(next.size()); ++j)
                targetOf.emplace(next[std::size_t(j)].uri(), j);
            break;
        }
    }
    const int total = int(next.size());

    // Rows that leave, in runs from the end so that earlier rows keep their
    // numbers.
    for (int last = int(m_rows.size()) - 1; last >= 0;) {
        // Runs of neighbouring rows go in one removal, so a view gets one signal for each run.
        if (targetOf.contains(m_rows[std::size_t(last)].uri())) {
            --last;
            continue;
        }
        int first = last;
        while (first > 0 && !targetOf.contains(m_rows[std::size_t(first - 1)].uri()))
            --first;
        beginRemoveRows(QModelIndex(), first, last);
        m_rows.erase(m_rows.begin() + first, m_rows.begin() + last + 1);
        endRemoveRows();
        last = first - 1;
    }

    // Each remaining row by its place in the new list; the longest run
    // already in order stays put, the others move.
    std::vector<int> current;
    current.reserve(next.size());
    for (const Entry& row : m_rows)
        current.push_back(targetOf.at(row.uri()));
    // Both vectors are indexed by place in the new list: `present` says that an old row has that
    // uri, `stays` that the row is in the run that is not moved.
    std::vector<bool> present(next.size(), false);
    std::vector<bool> stays(next.size(), false);
    const std::vector<bool> inRun = longestIncreasingRun(current);
    for (std::size_t i = 0; i < current.size(); ++i) {
        present[std::size_t(current[i])] = true;
        stays[std::size_t(current[i])] = inRun[i];
    }
    // Positions shift with each insertion and move, so they are looked up in `current`, which is
    // kept in step with m_rows.
    const auto positionOf = [&current](int target) {
        return int(std::find(current.begin(), current.end(), target) - current.begin());
    };

    // From the end of the new list backwards: each new row or moved row
    // goes right before its successor, which is in place by then.
    for (int i = total - 1; i >= 0;) {
        if (present[std::size_t(i)] && stays[std::size_t(i)]) {
            --i;
            continue;
        }
        // Old rows C, A, B, D for the new list A, B, C, D give current = {2, 0, 1, 3}, and only C
        // is not in the run. Its successor D is at 3 and C at 0, so C moves before row 3 and the
        // order is right after one move.
        const int before = i + 1 < total ? positionOf(i + 1) : int(current.size());
        if (!present[std::size_t(i)]) {
            int first = i;
            while (first > 0 && !present[std::size_t(first - 1)])
                --first;
            beginInsertRows(QModelIndex(), before, before + (i - first));
            // Copied, not moved out: the last pass still compares the rows with `next`.
            m_rows.insert(m_rows.begin() + before, next.begin() + first, next.begin() + i + 1);
            // The run's places in one insert: one at a time moved the rest
            // of the list once per row (seconds for a run of thousands).
            std::vector<int> run(std::size_t(i - first + 1));
            std::iota(run.begin(), run.end(), first);
            current.insert(current.begin() + before, run.begin(), run.end());
            endInsertRows();
            i = first - 1;
            continue;
        }
        const int from = positionOf(i);
        // A row directly before its successor is in place already, and Qt rejects a move of a row
        // to its own position.
        if (from != before && from + 1 != before) {
            beginMoveRows(QModelIndex(), from, from, QModelIndex(), before);
            // Moving down, the row ends at before - 1, as the rows between close the gap; moving
            // up, it ends at `before` itself.
            if (from < before) {
                std::rotate(m_rows.begin() + from, m_rows.begin() + from + 1, m_rows.begin() + before);
                std::rotate(current.begin() + from, current.begin() + from + 1, current.begin() + before);
            } else {
                std::rotate(m_rows.begin() + before, m_rows.begin() + from, m_rows.begin() + from + 1);
                std::rotate(current.begin() + before, current.begin() + from, current.begin() + from + 1);
            }
            endMoveRows();
        }
        --i;
    }

    // The rows are in order now; ratings and records may still differ.
    int changedFirst = -1;
    // Goes one step past the last row to close a run that reaches the end: with 6 rows and new
    // ratings in rows 3 to 5, the signal for 3 to 5 is sent at i = 6.
    for (int i = 0; i <= total; ++i) {
        bool changed = false;
        if (i < total) {
            Entry& row = m_rows[std::size_t(i)];
            const Entry& wanted = next[std::size_t(i)];
            changed = row.rating != wanted.rating;
            // A swapped asset alone sends no dataChanged: the uri is the same, and the other roles
            // come from the rating.
            if (row.asset != wanted.asset)
                row.asset = wanted.asset;
            row.rating = wanted.rating;
        }
        if (changed && changedFirst < 0)
            changedFirst = i;
        if (!changed && changedFirst >= 0) {
            Q_EMIT dataChanged(index(changedFirst), index(i - 1), {FavoriteRole, RatingRole});
            changedFirst = -1;
        }
    }
}

std::vector<DecisionAssetListModel::Entry> DecisionAssetListModel::applyChanges(const std::vector<std::string>& changed,
                                                                               std::vector<Entry> placed,
                                                                               const OrderNumber& numberOf)
{
    if (m_source) {
        qWarning("DecisionAssetListModel: a model that follows another takes no list of its own");
        return {};
    }
    // Without a limit the rows are the list, and each step is announced.
    const bool shown = m_limit < 0;
    // Works directly on the stored list. Its rows outside `changed` must already be in the order
    // given by numberOf, because the searches below rely on it. The returned entries are the old
    // ones of all changed photos that were in the list, including those that stay with a new
    // entry.
    std::vector<Entry>& list = shown ? m_rows : m_all;
    std::vector<Entry> left;

    // The rows of the changed photos, in order: one pass over the list.
    std::unordered_set<std::string_view> changedSet(changed.begin(), changed.end());
    // A photo not named in `changed` may still sit in a settled row, and placing it would make a
    // second row with its uri.
    std::erase_if(placed, [&](const Entry& entry) { return !changedSet.contains(entry.uri()); });
    dropRepeats(placed);
    std::vector<int> unsettled;
    for (int row = 0; row < int(list.size()); ++row) {
        if (changedSet.contains(list[std::size_t(row)].uri()))
            unsettled.push_back(row);
    }
    if (unsettled.empty() && placed.empty())
        return left;
    // New entries are counted in before the old ones are counted out at the end, so a type present
    // on both sides never falls to zero and keeps its sample.
    for (const Entry& entry : placed)
        countIn(m_sources, entry);
    // Each placed photo's number asked once, and the photos in list order.
    std::vector<std::pair<std::uint64_t, Entry>> numbered;
    numbered.reserve(placed.size());
    for (Entry& entry : placed) {
        const std::uint64_t number = numberOf(entry.uri());
        numbered.emplace_back(number, std::move(entry));
    }
    const auto precedes = [](std::uint64_t a, const std::string& aUri, std::uint64_t b, const std::string& bUri) {
        // Higher numbers come first, and equal numbers are ordered by uri, so two different photos
        // always have a definite order.
        return a != b ? a > b : aUri < bUri;
    };
    std::sort(numbered.begin(), numbered.end(), [&](const auto& a, const auto& b) {
        return precedes(a.first, a.second.uri(), b.first, b.second.uri());
    });
    std::vector<std::uint64_t> numbers;
    numbers.reserve(numbered.size());
    placed.clear();
    for (auto& [number, entry] : numbered) {
        numbers.push_back(number);
        placed.push_back(std::move(entry));
    }

    // The rows that did not change (settled) are in order; the n-th of them
    // is at row n plus the unsettled rows before it.
    const auto settledRow = [&](std::size_t nth) {
        // unsettled[k] - k is the number of settled rows before the k-th unsettled one, so the
        // search counts the unsettled rows that precede the wanted row. With unsettled {1, 4},
        // settled row 1 is at row 2 and settled row 3 at row 5.
        std::size_t lo = 0;
        std::size_t hi = unsettled.size();
        while (lo < hi) {
            const std::size_t mid = (lo + hi) / 2;
            if (std::size_t(unsettled[mid]) - mid <= nth)
                lo = mid + 1;
            else
                hi = mid;
        }
        return nth + lo;
    };
    // How many settled rows come before the photo.
    const auto placeOf = [&](std::size_t i) {
        // A binary search over the settled rows alone; unsettled rows may be out of order and
        // would mislead it.
        std::size_t lo = 0;
        std::size_t hi = list.size() - unsettled.size();
        while (lo < hi) {
            const std::size_t mid = (lo + hi) / 2;
            const std::string& uri = list[settledRow(mid)].uri();
            if (precedes(numberOf(uri), uri, numbers[i], placed[i].uri()))
                lo = mid + 1;
            else
                hi = mid;
        }
        return lo;
    };
    // Turns a count of settled rows into the row to insert before; past the last settled row that
    // is the end of the list.
    const auto rowBefore = [&](std::size_t place) {
        return place < list.size() - unsettled.size() ? settledRow(place) : list.size();
    };
    const auto ratingChanged = [&](int row, bool changedRating) {
        if (shown && changedRating)
            Q_EMIT dataChanged(index(row), index(row), {FavoriteRole, RatingRole});
    };

    // A few photos that stay: each moves to its place (or keeps it) as one
    // row, so that a view keeps its delegate.
    std::unordered_map<std::string_view, std::size_t> placedAt;
    for (std::size_t i = 0; i < placed.size(); ++i)
        placedAt.emplace(placed[i].uri(), i);
    constexpr std::size_t mostMoved = 16;
    std::vector<bool> taken(placed.size(), false);
    std::size_t staying = 0;
    for (const int row : unsettled)
        staying += placedAt.contains(list[std::size_t(row)].uri()) ? 1 : 0;
    // With more than 16 such rows this pass is skipped, and they leave and come in again with the
    // rest below.
    if (staying <= mostMoved) {
        for (std::size_t k = 0; k < unsettled.size();) {
            const int row = unsettled[k];
            const auto found = placedAt.find(list[std::size_t(row)].uri());
            if (found == placedAt.end()) {
                ++k;
                continue;
            }
            Entry& wanted = placed[found->second];
            taken[found->second] = true;
            // Settled rows before this one: the row minus the unsettled ones
            // before it. Its place is found while it is still unsettled.
            const std::size_t slot = std::size_t(row) - k;
            const std::size_t place = placeOf(found->second);
            const int before = int(rowBefore(place));
            // The row becomes settled, and the next unsettled one slides into position k, so k
            // does not advance.
            unsettled.erase(unsettled.begin() + std::ptrdiff_t(k));
            int at = row;
            // Compares counts of settled rows, not row numbers: unsettled rows in between will
            // leave or be placed on their own. A difference also means that a settled row lies
            // between, so `before` is neither the row nor the one after it, which Qt would reject.
            if (place != slot) {
                if (shown)
                    beginMoveRows(QModelIndex(), row, row, QModelIndex(), before);
                if (row < before) {
                    // Moving row 2 before row 5 leaves it at row 4, and the unsettled rows it
                    // passed go down by one to keep their numbers right.
                    std::rotate(list.begin() + row, list.begin() + row + 1, list.begin() + before);
                    at = before - 1;
                    for (int& other : unsettled)
                        other -= other > row && other < before ? 1 : 0;
                } else {
                    std::rotate(list.begin() + before, list.begin() + row, list.begin() + row + 1);
                    at = before;
                    for (int& other : unsettled)
                        other += other >= before && other < row ? 1 : 0;
                }
                if (shown)
                    endMoveRows();
            }
            Entry& row_ = list[std::size_t(at)];
            const bool rated = row_.rating != wanted.rating;
            // The old entry goes to the caller and its count is taken back at the end, which
            // balances the one added for its replacement.
            left.push_back(std::exchange(row_, std::move(wanted)));
            ratingChanged(at, rated);
            // Placed, it counts as settled for the photos after it.
        }
    }

    // The rest from the end backwards: the rows above the lowest change
    // stay where they are, the others are laid out anew behind them, each
    // removal and insertion announced as it happens.
    std::vector<std::size_t> before;
    std::vector<std::size_t> order;
    for (std::size_t i = 0; i < placed.size(); ++i) {
        if (!taken[i])
            order.push_back(i);
    }
    const std::size_t settledCount = list.size() - unsettled.size();
    // bit_width approximates the steps of one search. Over 1,000 settled rows it is 10, so up to
    // 99 photos are searched for (990 < 1,000) and from 100 on the rows are walked.
    if (order.size() * std::size_t(std::bit_width(settledCount)) < settledCount) {
        // A few: a binary search each.
        for (const std::size_t i : order)
            before.push_back(rowBefore(placeOf(i)));
    } else {
        // Many: one walk down the settled rows, each number asked once.
        std::size_t nth = 0;
        std::size_t skip = 0;
        std::size_t row = 0;
        // Skips unsettled rows, so that `row` is the nth settled row or the end of the list.
        const auto settle = [&] {
            while (skip < unsettled.size() && std::size_t(unsettled[skip]) == row) {
                ++skip;
                ++row;
            }
        };
        settle();
        std::optional<std::uint64_t> rowNumber;
        // The photos are in list order, so the walk never goes back, and the number of the row it
        // stopped at is kept for the next photo.
        for (const std::size_t i : order) {
            while (nth < settledCount) {
                if (!rowNumber)
                    rowNumber = numberOf(list[row].uri());
                if (!precedes(*rowNumber, list[row].uri(), numbers[i], placed[i].uri()))
                    break;
                ++nth;
                ++row;
                rowNumber.reset();
                settle();
            }
            before.push_back(nth < settledCount ? row : list.size());
        }
    }
    if (!unsettled.empty() || !order.empty()) {
        // The first old row that leaves or gets a photo put before it; nothing above it is
        // touched.
        const std::size_t lowest = std::min(unsettled.empty() ? list.size() : std::size_t(unsettled.front()),
                                            order.empty() ? list.size() : before.front());
        std::vector<Entry> tail;
        // The tail is built last row first, so that adding a row at its front is a cheap
        // push_back.
        tail.reserve(list.size() - lowest + order.size());
        std::size_t head = list.size();
        std::size_t next = order.size();
        std::size_t gone = unsettled.size();
        // During the layout the model's rows are the first `head` old rows followed by the tail
        // read backwards. rowCount() and rowAt() follow these two members, so a view that reads
        // between signals sees the state announced so far, though the vector is not rebuilt yet.
        if (shown) {
            m_splitTail = &tail;
            m_splitHead = head;
        }
        while (true) {
            // The photos placed right before old row `head`.
            std::size_t first = next;
            while (first > 0 && before[first - 1] == head)
                --first;
            if (first < next) {
                if (shown)
                    beginInsertRows(QModelIndex(), int(head), int(head + (next - first)) - 1);
                for (std::size_t i = next; i > first; --i)
                    tail.push_back(std::move(placed[order[i - 1]]));
                if (shown)
                    endInsertRows();
                next = first;
            }
            // Tested after the insertion, so that photos due right before the lowest row still get
            // in.
            if (head <= lowest)
                break;
            if (gone > 0 && std::size_t(unsettled[gone - 1]) == head - 1) {
                // A run of rows that leave, up to the next insertion.
                std::size_t from = head - 1;
                --gone;
                while (gone > 0 && std::size_t(unsettled[gone - 1]) == from - 1
                       && !(next > 0 && before[next - 1] == from)) {
                    --from;
                    --gone;
                }
                if (shown)
                    beginRemoveRows(QModelIndex(), int(from), int(head) - 1);
                for (std::size_t row = from; row < head; ++row)
                    left.push_back(std::move(list[row]));
                head = from;
                m_splitHead = head;
                if (shown)
                    endRemoveRows();
            } else {
                // Passing a settled row to the tail changes neither its number nor the row count,
                // so it needs no signal.
                tail.push_back(std::move(list[head - 1]));
                --head;
                m_splitHead = head;
            }
        }
        // The vector is rebuilt once, after all steps. The split pointer is cleared right
        // afterwards, because the tail is a local that ends with this block.
        list.erase(list.begin() + std::ptrdiff_t(head), list.end());
        list.insert(list.end(), std::make_move_iterator(tail.rbegin()), std::make_move_iterator(tail.rend()));
        m_splitTail = nullptr;
        m_splitHead = 0;
    }

    for (const Entry& entry : left)
        countOut(m_sources, entry);
    // With a limit the work was done on m_all without signals; the visible rows catch up here
    // through a diff of the prefix.
    if (!shown)
        showPrefix();
    announce(true);
    return left;
}

sources::DedupAssetList DecisionAssetListModel::sourceSamples() const
{
    sources::DedupAssetList samples;
    for (const auto& [id, source] : sourceCounts())
        samples.push_back(source.sample);
    return samples;
}

sources::DedupAssetList DecisionAssetListModel::assets() const
{
    sources::DedupAssetList list;
    const auto& all = entries();
    // Covers the whole list, with the photos hidden by the limit. Entries that have only a uri are
    // left out, so the result can be shorter than the list.
    list.reserve(all.size());
    for (const Entry& entry : all)
        if (entry.asset)
            list.push_back(entry.asset);
    return list;
}

sources::DedupAssetRef DecisionAssetListModel::asset(const QString& uri) const
{
    const std::string key = uri.toStdString();
    const auto& all = entries();
    const auto found = std::find_if(all.begin(), all.end(), [&key](const Entry& entry) { return entry.uri() == key; });
    // Null stands both for an unknown uri and for an entry without an asset. The search is linear
    // over the whole list.
    return found == all.end() ? nullptr : found->asset;
}

QString DecisionAssetListModel::uriAt(int row) const
{
    // Takes the numbers of visible rows only, so a photo beyond the limit has none here.
    if (row < 0 || row >= rowCount())
        return {};
    return QString::fromStdString(rowAt(row).uri());
}

const DecisionAssetListModel::Entry& DecisionAssetListModel::rowAt(int row) const
{
    if (!m_splitTail || std::size_t(row) < m_splitHead)
        return m_rows[std::size_t(row)];
    // The tail is stored backwards: with a head of 3 and a tail of 2, row 3 is tail[1] and row 4
    // is tail[0].
    return (*m_splitTail)[m_splitTail->size() - 1 - (std::size_t(row) - m_splitHead)];
}

int DecisionAssetListModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid())
        return 0;
    return m_splitTail ? int(m_splitHead + m_splitTail->size()) : int(m_rows.size());
}

QVariant DecisionAssetListModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Entry& row = rowAt(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case UriRole:
        return QString::fromStdString(row.uri());
    case FavoriteRole:
        // Only a rating of exactly 1 counts as favorite; an unset rating compares unequal.
        return row.rating == 1;
    case RatingRole:
        return row.rating ? QVariant(*row.rating) : QVariant();
    default:
        return {};
    }
}

QHash<int, QByteArray> DecisionAssetListModel::roleNames() const
{
    return {{UriRole, "uri"}, {FavoriteRole, "isFavorite"}, {RatingRole, "rating"}};
}

} // namespace pq::ui::rails
