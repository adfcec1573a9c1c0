// The words the rejected rail and sheet use for where a list of photos would
// go: the commit verb ("Remove", "Move", "Commit"), the commit symbol, the
// one-line status of the destinations and whether the commit is destructive
// (red). They come from the destinations of the sources of the photos in
// `assets`, or from the photo library's stored choice when there is no
// destination (no catalog, or no photo). They are worked out again when the
// sources among the photos change, when the catalog changes, and when any
// "rejectDestination.*" preference is written, so that a destination chosen
// elsewhere redraws the rail and the sheet at once.
//
//     RejectDestinationTexts { id: texts; assets: rejected }
//     Text { text: texts.statusLine }
//
// In QML it watches the defaults store of its engine's CommonServices; the
// host gives it the session's catalog from C++.
//
// Threads: main thread only.
#pragma once

#include <memory>
#include <set>

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "destinations/committexts.h"
#include "ui/rails/decisionassetlistmodel.h"

namespace pq::platform {
class DefaultsStore;
}

namespace pq::sources {
class PhotoSourceCatalog;
}

namespace pq::ui::rails {

class RejectDestinationTexts : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT

    Q_PROPERTY(pq::ui::rails::DecisionAssetListModel* assets READ assets WRITE setAssets NOTIFY assetsChanged FINAL)
    Q_PROPERTY(QString verb READ verb NOTIFY textsChanged FINAL)
    Q_PROPERTY(QString symbolName READ symbolName NOTIFY textsChanged FINAL)
    Q_PROPERTY(QString statusLine READ statusLine NOTIFY textsChanged FINAL)
    Q_PROPERTY(bool isDestructive READ isDestructive NOTIFY textsChanged FINAL)

public:
    // In QML: the engine's defaults store, found when the object is complete.
    explicit RejectDestinationTexts(QObject* parent = nullptr);
    // The store must outlive the object.
    explicit RejectDestinationTexts(platform::DefaultsStore& defaults, QObject* parent = nullptr);
    ~RejectDestinationTexts() override;

    DecisionAssetListModel* assets() const { return m_assets; }
    void setAssets(DecisionAssetListModel* assets);
    // Null: no destinations; the photo library's stored choice speaks.
    void setCatalog(std::shared_ptr<sources::PhotoSourceCatalog> catalog);

    // The destinations of the photos' sources, by source id.
    pq::destinations::CommitDestinations destinations() const;

    QString verb() const { return m_verb; }
    QString symbolName() const { return m_symbolName; }
    QString statusLine() const { return m_statusLine; }
    bool isDestructive() const { return m_isDestructive; }

    // Works the texts out again now.
    Q_INVOKABLE void refresh();

    void classBegin() override {}
    void componentComplete() override;

Q_SIGNALS:
    void assetsChanged();
    void textsChanged();

private:
    void attach(platform::DefaultsStore* defaults);
    // Refreshes when the set of sources among the photos changed.
    void listChanged();

    platform::DefaultsStore* m_defaults = nullptr;
    QMetaObject::Connection m_defaultsConnection;
    QPointer<DecisionAssetListModel> m_assets;
    QMetaObject::Connection m_assetsConnection;
    std::shared_ptr<sources::PhotoSourceCatalog> m_catalog;
    // One photo of each source among the photos: what the texts depend on.
    sources::DedupAssetList m_sourceSamples;
    std::set<QString> m_sourceIds;
    QString m_verb;
    QString m_symbolName;
    QString m_statusLine;
    bool m_isDestructive = true;
};

} // namespace pq::ui::rails
