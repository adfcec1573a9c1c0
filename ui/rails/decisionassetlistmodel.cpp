#include "ui/rails/decisionassetlistmodel.h"

#include <algorithm>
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
    return ok && value.isValid() ? std::optional<int>(rating) : std::nullopt;
}

} // namespace

DecisionAssetListModel::DecisionAssetListModel(QObject* parent)
    : QAbstractListModel(parent)
{
}

DecisionAssetListModel::~DecisionAssetListModel() = default;

const std::vector<DecisionAssetListModel::Entry>& DecisionAssetListModel::entries() const
{
    if (m_source)
        return m_source->entries();
    return m_limit < 0 ? m_rows : m_all;
}

void DecisionAssetListModel::setAssets(const sources::DedupAssetList& assets, const RatingLookup& ratingFor)
{
    std::vector<Entry> list;
    list.reserve(assets.size());
    for (const auto& asset : assets) {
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
        dropRepeats(m_all);
        showPrefix();
    }
    announce(true);
}

void DecisionAssetListModel::setLimit(int limit)
{
    limit = std::max(limit, -1);
    if (limit == m_limit)
        return;
    if (!m_source && m_limit < 0)
        m_all = m_rows;
    m_limit = limit;
    showPrefix();
    if (m_limit < 0)
        m_all.clear();
    Q_EMIT limitChanged();
    announce(false);
}

int DecisionAssetListModel::hiddenCount() const
{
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
        if (!seen.insert(list[i].uri()).second)
            any = repeated[i] = true;
    }
    if (!any)
        return;
    std::size_t index = 0;
    std::erase_if(list, [&](const Entry&) { return repeated[index++]; });
}

void DecisionAssetListModel::applyRows(std::vector<Entry> next)
{
    // Each uri by its place in the new list; a repeat keeps the first.
    std::unordered_map<std::string_view, int> targetOf;
    targetOf.reserve(next.size());
    for (int i = 0; i < int(next.size()); ++i) {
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
    std::vector<bool> present(next.size(), false);
    std::vector<bool> stays(next.size(), false);
    const std::vector<bool> inRun = longestIncreasingRun(current);
    for (std::size_t i = 0; i < current.size(); ++i) {
        present[std::size_t(current[i])] = true;
        stays[std::size_t(current[i])] = inRun[i];
    }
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
        const int before = i + 1 < total ? positionOf(i + 1) : int(current.size());
        if (!present[std::size_t(i)]) {
            int first = i;
            while (first > 0 && !present[std::size_t(first - 1)])
                --first;
            beginInsertRows(QModelIndex(), before, before + (i - first));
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
        if (from != before && from + 1 != before) {
            beginMoveRows(QModelIndex(), from, from, QModelIndex(), before);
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
    for (int i = 0; i <= total; ++i) {
        bool changed = false;
        if (i < total) {
            Entry& row = m_rows[std::size_t(i)];
            const Entry& wanted = next[std::size_t(i)];
            changed = row.rating != wanted.rating;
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

sources::DedupAssetList DecisionAssetListModel::assets() const
{
    sources::DedupAssetList list;
    const auto& all = entries();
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
    return found == all.end() ? nullptr : found->asset;
}

QString DecisionAssetListModel::uriAt(int row) const
{
    if (row < 0 || row >= int(m_rows.size()))
        return {};
    return QString::fromStdString(m_rows[std::size_t(row)].uri());
}

int DecisionAssetListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant DecisionAssetListModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Entry& row = m_rows[std::size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
    case UriRole:
        return QString::fromStdString(row.uri());
    case FavoriteRole:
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
