/*
 * Builds what the group list runs on, namely a source over the library browser model, the shared
 * options, the refresh actions and the environment handed to each root level. makeLevel() makes a
 * level from that environment at construction and again on every change of scope, then retires the
 * one before. The environment is filled in before the first level is made, and it points to
 * services the caller owns, which must outlive this object.
 */
#include "app/rootlist.h"

#include <QQmlEngine>

#include "platform/desktop/desktopservices.h"
#include "session/pelloquintsession.h"
#include "sources/photos/photosasseteditingservice.h"
#include "sources/thumbnails/photothumbnailloader.h"
#include "stats/store/cleanupstatsstore.h"
#include "storage/places/placenamecache.h"
#include "ui/browser/librarybrowsermodel.h"
#include "ui/common/helpstate.h"
#include "ui/list/librarybrowserlevelsource.h"
#include "ui/review/reviewservices.h"

namespace pq::app {

RootList::RootList(std::shared_ptr<ui::browser::LibraryBrowserModel> model, Services services, QObject* parent)
    : QObject(parent)
    , m_model(std::move(model))
    , m_source(new ui::list::LibraryBrowserLevelSource(m_model, this))
    , m_options(new ui::list::ListOptions(services.settings, this))
{
    // The actions hold the model weakly, so they do not keep it alive. During a refresh the locked
    // pointer lives in the coroutine and holds the model until the await ends; with the model
    // gone, the action ends at once.
    std::weak_ptr<ui::browser::LibraryBrowserModel> weak = m_model;
    m_refresh = new ui::list::LevelRefresh(
        [weak]() -> QCoro::Task<> {
            if (auto strong = weak.lock())
                co_await strong->refreshAfterCommit();
        },
        [weak]() -> QCoro::Task<> {
            if (auto strong = weak.lock())
                co_await strong->loader().reload();
        },
        this);

    m_environment.library = m_source;
    m_environment.options = m_options;
    m_environment.clock = &services.clock;
    m_environment.helpDefaults = &services.defaults;
    m_environment.help = services.help;
    m_environment.placeNames = services.placeNames;
    if (sources::PhotoThumbnailLoader* thumbnails = services.thumbnails)
        m_environment.purgeThumbnailMemory = [thumbnails] { thumbnails->clearMemoryCache(); };
    // A reference to the object inside the environment, so the assignments below reach every level
    // made later.
    ui::review::ReviewServices& reviews = m_environment.reviewServices.emplace(
        ui::review::ReviewServices::forSession(m_model->pelloquintSession(), services.folderChooser));
    reviews.clock = &services.clock;
    reviews.help = services.help;
    reviews.placeNames = services.placeNames;
    reviews.desktop = services.desktop;
    reviews.editing = services.editing;
    // The store the application records commits in.
    reviews.statistics = services.statistics;
    reviews.favoriteWriter = services.favoriteWriter;

    for (QObject* object : std::initializer_list<QObject*>{m_source, m_options, m_refresh})
        QQmlEngine::setObjectOwnership(object, QQmlEngine::CppOwnership);

    // The scope's title heads the level and a new scope starts at its root.
    connect(m_model.get(), &ui::browser::LibraryBrowserModel::selectedScopeChanged, this, &RootList::makeLevel);
    // The connection covers later changes only; the first level is made by hand.
    makeLevel();
}

RootList::~RootList()
{
    // The levels (also one waiting for its deletion) go before the source
    // they read.
    m_level = nullptr;
    // Left to ~QObject, the levels would be deleted only after this object's members,
    // m_environment among them, were destroyed.
    qDeleteAll(findChildren<ui::list::BrowserLevelModel*>(Qt::FindDirectChildrenOnly));
}

std::shared_ptr<sources::DedupAsset> RootList::assetForURI(const QString& uri) const
{
    return m_source->assetForURI(uri.toStdString());
}

void RootList::makeLevel()
{
    ui::list::BrowserLevelModel* old = m_level;
    // The level is made as a child of this object, which is how the destructor finds it after
    // release(). m_level already holds the new level when levelChanged is sent.
    m_level = ui::list::BrowserLevelModel::makeRoot(m_environment, m_model->scopeTitle().toStdString(), this).release();
    QQmlEngine::setObjectOwnership(m_level, QQmlEngine::CppOwnership);
    Q_EMIT levelChanged();
    // The view of the old level may still read it during this turn.
    if (old)
        old->deleteLater();
}

} // namespace pq::app
