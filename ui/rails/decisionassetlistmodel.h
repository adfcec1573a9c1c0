// The photos of a decision rail or sheet as a list model: one row per photo,
// keyed by its uri. A new list is applied as the row removals, moves and
// inserts that turn the old rows into the new ones, never as a reset, so
// views keep their delegates, their scroll position and their pictures; a
// changed rating changes only that row's data.
//
// A model may show only its first `limit` photos (the kept rail draws 24)
// while `count` says how many there are, and may follow another model
// (`source`) instead of being given a list: the kept rail shows its 24 over
// the host's full list.
//
//     DecisionAssetListModel { id: shown; source: root.assets; limit: 24 }
//     ListView { model: shown; delegate: Cell { required property string uri; required property bool isFavorite } }
//
// Threads: main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <QAbstractListModel>
#include <QPointer>
#include <QStringList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include "sources/contracts/dedupasset.h"

namespace pq::ui::rails {

class DecisionAssetListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT

    // Every photo of the list, shown or not.
    Q_PROPERTY(int count READ count NOTIFY countChanged FINAL)
    // Most rows shown; below 0 (the default) every photo.
    Q_PROPERTY(int limit READ limit WRITE setLimit NOTIFY limitChanged FINAL)
    // The photos past the limit.
    Q_PROPERTY(int hiddenCount READ hiddenCount NOTIFY hiddenCountChanged FINAL)
    // The model whose list this one shows; null: the list given to it.
    Q_PROPERTY(pq::ui::rails::DecisionAssetListModel* source READ source WRITE setSource NOTIFY sourceChanged FINAL)

public:
    enum Role {
        UriRole = Qt::UserRole + 1,
        // The rating is exactly 1.
        FavoriteRole,
        // The rating, or undefined.
        RatingRole,
    };

    // A photo's rating by uri (1 favourite, 0 keep), or none.
    using RatingLookup = std::function<std::optional<int>(const std::string& uri)>;

    struct Entry {
        // Null for rows made from bare uris.
        sources::DedupAssetRef asset;
        // The uri of a row without a record.
        std::string bareUri;
        std::optional<int> rating;

        const std::string& uri() const { return asset ? asset->uri() : bareUri; }
    };

    // How many photos of the list come from one source, and a photo of that
    // source the list holds or held (only its source is read): what the
    // words of a commit depend on, kept as rows come and go.
    struct SourceCount {
        std::size_t count = 0;
        sources::DedupAssetRef sample;
    };
    using SourceCounts = std::map<QString, SourceCount>;
    // The counts of a list (rows without a record are not counted).
    static SourceCounts countSources(const std::vector<Entry>& list);

    explicit DecisionAssetListModel(QObject* parent = nullptr);
    ~DecisionAssetListModel() override;

    // The list in display order; null records are skipped, and a uri given
    // twice keeps its first place. Ignored while a source is followed.
    void setAssets(const sources::DedupAssetList& assets, const RatingLookup& ratingFor = {});
    // A whole list made elsewhere (a worker), each uri once, with its
    // counts: into an empty list it goes as one insert, without a pass over
    // its rows, and so does a long list over a few rows (which leave first);
    // otherwise as setAssets() does. Ignored while a source is followed.
    void adoptList(std::vector<Entry> list, SourceCounts counts);
    // Lists up to this long are always diffed into the rows.
    static constexpr std::size_t mostDiffedWhole = 4096;
    // A photo's number in a list kept in its order: the larger number
    // first, equal numbers by uri.
    using OrderNumber = std::function<std::uint64_t(const std::string& uri)>;
    // A change of some photos of a list kept in that order:
    // each photo of `changed` leaves its row, and each entry of `placed`
    // (photos of `changed`, in any order) takes its place among the rows
    // that did not change. A photo that stays moves by one row move when
    // few do. The work grows with the change, but for one pass over the
    // rows to find the changed ones. Answers the entries that left or were
    // replaced. Ignored while a source is followed.
    std::vector<Entry> applyChanges(const std::vector<std::string>& changed, std::vector<Entry> placed,
                                    const OrderNumber& numberOf);
    // Rows of bare uris, without asset records (fixtures, QML that knows
    // only uris); `ratings` maps a uri to its rating.
    Q_INVOKABLE void setUris(const QStringList& uris, const QVariantMap& ratings = {});

    // The full list (the source's while one is followed).
    const std::vector<Entry>& entries() const;
    // A photo of each source of the full list (see SourceCount), by source id.
    sources::DedupAssetList sourceSamples() const;
    const SourceCounts& sourceCounts() const { return m_source ? m_source->sourceCounts() : m_sources; }
    // The records of the full list, in order, without the null ones.
    sources::DedupAssetList assets() const;
    // The record of a photo of the full list, or null.
    sources::DedupAssetRef asset(const QString& uri) const;
    // The uri of a shown row; empty when there is none.
    Q_INVOKABLE QString uriAt(int row) const;

    int count() const { return int(entries().size()); }
    int limit() const { return m_limit; }
    void setLimit(int limit);
    int hiddenCount() const;
    DecisionAssetListModel* source() const { return m_source; }
    void setSource(DecisionAssetListModel* source);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    void countChanged();
    void limitChanged();
    void hiddenCountChanged();
    void sourceChanged();
    // The full list changed: photos, order or ratings.
    void listChanged();

private:
    void replaceList(std::vector<Entry> list);
    // Turns the shown rows into the first `limit` entries of the full list.
    void showPrefix();
    // Makes the rows `next` (a uri given twice keeps its first place).
    void applyRows(std::vector<Entry> next);
    static void dropRepeats(std::vector<Entry>& list);
    // Sends the count signals that differ from what was last announced.
    void announce(bool listChangedNow);
    // The shown row, also while applyChanges() rebuilds the rows.
    const Entry& rowAt(int row) const;

    // The full list while a limit hides some of it; without a limit (and
    // without a source) the rows are the full list.
    std::vector<Entry> m_all;
    std::vector<Entry> m_rows;
    int m_limit = -1;
    QPointer<DecisionAssetListModel> m_source;
    QMetaObject::Connection m_sourceConnection;
    QMetaObject::Connection m_sourceGoneConnection;
    // Of the full list, while no source is followed.
    SourceCounts m_sources;
    int m_knownCount = 0;
    int m_knownHidden = 0;
    // While applyChanges() rebuilds the rows from the end: the rows are the
    // first m_splitHead of m_rows, then m_splitTail read backwards.
    const std::vector<Entry>* m_splitTail = nullptr;
    std::size_t m_splitHead = 0;
};

} // namespace pq::ui::rails
