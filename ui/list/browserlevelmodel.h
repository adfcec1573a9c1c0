// One drill-down level of the group list: given a pool of photos (the
// selected scope at the root, the members of an opened group below it) it
// splits the pool into groups along an axis, hands the groups of a level
// that cannot be drilled further to the session, and keeps the rows it
// shows current as the session analyses groups and the user rates photos.
//
// The level holds its inputs and wires its sources to its parts, each a
// child QObject QML reads as a constant property:
// - structure (BrowserLevelStructure): the axis and the groups, built on the
//   user-initiated pool for the latest structure request, and the place
//   titles;
// - pipeline (BrowserLevelPipeline): the status patch, rows from the groups
//   and the session's published snapshots, debounced by 80 ms on the clock
//   and built on a worker, and the wait for the first rows;
// - listing (BrowserLevelListing): the decision overlay and sort (allRows)
//   and what of them rows(), a BrowserRowListModel, shows: filter, 48
//   single photos at most, the empty reason, the section title;
// - activation (BrowserLevelActivation): what opening a row does; the pushed
//   target's destination, a child level or the review hand-off, shows
//   instead of the level until it is popped;
// - display (BrowserLevelDisplay): what the screen shows beside the rows
//   (the chrome, the coach, the empty list's progress, the covers' size).
//
// Threads: a main-thread QObject; all state is read and written there.
// Workers get values (the pool, the groups, the session's published map)
// and give rows or groups back; a result of an older request is dropped.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "kit/browserrow.h"
#include "kit/browsergrouping.h"
#include "platform/core/latestrequest.h"
#include "sources/contracts/dedupasset.h"
#include "ui/list/browserrowlistmodel.h"
#include "ui/list/listoptions.h"
#include "ui/review/reviewservices.h"
#include "ui/review/stackqueueitem.h"

namespace pq::platform {
class Clock;
class DefaultsStore;
class NotificationCenter;
} // namespace pq::platform

namespace pq::session {
class PelloquintSession;
class PlaceNameFront;
} // namespace pq::session

namespace pq::decisions {
class ReviewDecisionReader;
}

namespace pq::ui {
class HelpState;
}

namespace pq::ui::list {

class BrowserLevelActivation;
class BrowserLevelDisplay;
class BrowserLevelListing;
class BrowserLevelPipeline;
class BrowserLevelSource;
class BrowserLevelStructure;

// What every level of one list shares; the composition root makes it and
// keeps every part alive longer than the levels.
struct BrowserLevelEnvironment {
    BrowserLevelSource* library = nullptr;
    ListOptions* options = nullptr;
    // Times the status patch; required.
    platform::Clock* clock = nullptr;
    // The first-run help's store (the stack coach); required.
    platform::DefaultsStore* helpDefaults = nullptr;
    // The What's-This mode; none: off. Its "FirstRunHelpDidChange" comes
    // from its notification centre, where the stack coach's dismissal is
    // posted (none: not posted).
    ui::HelpState* help = nullptr;
    // Names places for the location axes; none: no names are asked for.
    session::PlaceNameFront* placeNames = nullptr;
    // Empties the thumbnail memory cache (a change of the list filter).
    std::function<void()> purgeThumbnailMemory;
    // Handed to the review; none: the session's own.
    std::optional<review::ReviewServices> reviewServices;
};

class BrowserLevelModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("A level is made by the window or by its parent level.")
    Q_MOC_INCLUDE("ui/list/browserleveldisplay.h")
    Q_MOC_INCLUDE("ui/list/browserlevelstructure.h")
    Q_MOC_INCLUDE("ui/list/browserlevelpipeline.h")
    Q_MOC_INCLUDE("ui/list/browserlevellisting.h")
    Q_MOC_INCLUDE("ui/list/browserlevelactivation.h")

    // Inputs.
    Q_PROPERTY(QString title READ titleText CONSTANT FINAL)
    Q_PROPERTY(bool isRoot READ isRoot CONSTANT FINAL)
    Q_PROPERTY(QString pathKey READ pathKeyText CONSTANT FINAL)
    Q_PROPERTY(int poolCount READ poolCount NOTIFY poolChanged FINAL)
    Q_PROPERTY(pq::ui::list::ListOptions* options READ options CONSTANT FINAL)
    // The level that pushed this one; null at the root.
    Q_PROPERTY(pq::ui::list::BrowserLevelModel* parentLevel READ parentLevel CONSTANT FINAL)
    // The rows shown.
    Q_PROPERTY(pq::ui::list::BrowserRowListModel* rows READ rowsModel CONSTANT FINAL)
    // The parts.
    Q_PROPERTY(pq::ui::list::BrowserLevelStructure* structure READ structure CONSTANT FINAL)
    Q_PROPERTY(pq::ui::list::BrowserLevelPipeline* pipeline READ pipeline CONSTANT FINAL)
    Q_PROPERTY(pq::ui::list::BrowserLevelListing* listing READ listing CONSTANT FINAL)
    Q_PROPERTY(pq::ui::list::BrowserLevelActivation* activation READ activation CONSTANT FINAL)
    Q_PROPERTY(pq::ui::list::BrowserLevelDisplay* display READ display CONSTANT FINAL)

public:
    using Environment = BrowserLevelEnvironment;
    using Row = kit::BrowserRow;

    // The inputs of a level (the root: the scope's photos, its title, root
    // true, nothing else).
    struct Inputs {
        sources::DedupAssetList poolAssets;
        std::string title;
        bool isRoot = false;
        std::optional<kit::BrowserRegroupAxis> initialAxis;
        std::optional<std::string> pathKey;
        std::vector<review::StackQueueContinuationGroup> inheritedContinuation;
        // Starts cascading (a child pushed with childAllowsCascade).
        bool allowsCascade = false;
    };

    // The root level of the selected scope: its photos are the library's,
    // its axis the library's root axis, cascading on.
    static std::unique_ptr<BrowserLevelModel> makeRoot(Environment environment, std::string title,
                                                       QObject* parent = nullptr);
    // A level; parentLevel is the one that pushed it (its back action).
    BrowserLevelModel(Environment environment, Inputs inputs, BrowserLevelModel* parentLevel = nullptr,
                      QObject* parent = nullptr);
    ~BrowserLevelModel() override;

    // ---- Inputs.
    const Environment& environment() const { return m_env; }
    const Inputs& inputs() const { return m_inputs; }
    const std::vector<review::StackQueueContinuationGroup>& inheritedContinuation() const
    {
        return m_inputs.inheritedContinuation;
    }
    const sources::DedupAssetList& poolAssets() const { return *m_pool; }
    const std::shared_ptr<const sources::DedupAssetList>& sharedPoolAssets() const { return m_pool; }
    int poolCount() const { return static_cast<int>(m_pool->size()); }
    const std::string& title() const { return m_inputs.title; }
    bool isRoot() const { return m_inputs.isRoot; }
    const std::optional<std::string>& pathKey() const { return m_inputs.pathKey; }
    ListOptions* options() const { return m_env.options; }
    BrowserLevelSource& library() const { return *m_env.library; }
    const std::shared_ptr<session::PelloquintSession>& session() const { return m_session; }
    const decisions::ReviewDecisionReader& decisions() const;
    BrowserLevelModel* parentLevel() const { return m_parentLevel; }

    // ---- The parts.
    BrowserRowListModel* rowsModel() const { return m_rowsModel; }
    BrowserLevelStructure* structure() const { return m_structure; }
    BrowserLevelPipeline* pipeline() const { return m_pipeline; }
    BrowserLevelListing* listing() const { return m_listing; }
    BrowserLevelActivation* activation() const { return m_activation; }
    BrowserLevelDisplay* display() const { return m_display; }

    // ---- What the parts share.
    // Runs the update unless a target is pushed (nothing is shown then).
    void whenNothingPushed(const std::function<void()>& update);
    // Closed as a destination: nothing the level started runs on.
    bool isRetired() const { return m_retired; }
    // A destination that is closed: its tasks and reactions stop at once,
    // the object goes at the next turn of the event loop.
    void retire();
    Q_INVOKABLE bool isAssetRanked(const QString& uri) const { return isAssetRanked(uri.toStdString()); }
    bool isAssetRanked(const std::string& uri) const;
    Q_INVOKABLE bool isKnownAsset(const QString& uri) const { return isKnownAsset(uri.toStdString()); }
    bool isKnownAsset(const std::string& uri) const;
    // Reactions of the level, also called by its view.
    Q_INVOKABLE void levelDidAppear();

    // ---- QML forms.
    QString titleText() const { return QString::fromStdString(m_inputs.title); }
    QString pathKeyText() const { return QString::fromStdString(m_inputs.pathKey.value_or(std::string())); }

Q_SIGNALS:
    void poolChanged();

private:
    void connectSources();
    // The root follows the library's photos; below it, the pool is the
    // opened group's photos the library has now: those that left go, those
    // that come back (the same files) return, found on a worker.
    // `followed`: photos came or went under an open level.
    void setPoolAssets(std::shared_ptr<const sources::DedupAssetList> assets, bool followed = false);
    void followLibraryPhotos();
    // The parent shows the opened group anew (its id a bucket's, as the
    // root's are): the pool takes its photos, new ones included.
    void followParentGroup();

    Environment m_env;
    Inputs m_inputs;
    // The pool, shared with the workers (m_inputs.poolAssets stays empty).
    std::shared_ptr<const sources::DedupAssetList> m_pool;
    // Below the root: the uris of the opened group's photos, in its order,
    // also of those the library does not have now.
    std::shared_ptr<const std::vector<std::string>> m_memberURIs;
    // Drops the result of an older look for the members.
    platform::LatestRequest m_follows;
    // A look was skipped while the library loaded.
    bool m_followWhenLoaded = false;
    QPointer<BrowserLevelModel> m_parentLevel;
    std::shared_ptr<session::PelloquintSession> m_session;
    bool m_retired = false;
    std::vector<QMetaObject::Connection> m_connections;

    // Children of this object.
    BrowserRowListModel* m_rowsModel = nullptr;
    BrowserLevelStructure* m_structure = nullptr;
    BrowserLevelPipeline* m_pipeline = nullptr;
    BrowserLevelListing* m_listing = nullptr;
    BrowserLevelActivation* m_activation = nullptr;
    BrowserLevelDisplay* m_display = nullptr;
};

} // namespace pq::ui::list
