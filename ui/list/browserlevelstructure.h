// The structure of a level: the axis the user picked and the one painted,
// the groups its pool splits into (asked of the library's scope, in a task
// keyed by the pool, axis and title, or the root groups the library
// publishes), whether the pool is one leaf group,
// and the place names the location axes wait for. Its level owns it.
//
// Threads: a main-thread QObject, like its level; the workers get the pool
// and give groups back, dropped when a newer structure request began.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <unordered_map>
#include <vector>

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "kit/browsergrouping.h"
#include "platform/core/latestrequest.h"
#include "platform/core/maintask.h"
#include "session/scope/levelgrouping.h"

namespace pq::ui::list {

class BrowserLevelModel;

class BrowserLevelStructure : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("A level's structure is made by its level.")

    // Axes as raw values ("kitDefault", "year", …).
    Q_PROPERTY(QString regroupAxis READ regroupAxisRaw WRITE setRegroupAxisRaw NOTIFY regroupAxisChanged FINAL)
    Q_PROPERTY(QString paintedAxis READ paintedAxisRaw NOTIFY paintedAxisChanged FINAL)
    Q_PROPERTY(bool allowsCascade READ allowsCascade NOTIFY allowsCascadeChanged FINAL)
    Q_PROPERTY(bool isLeafPool READ isLeafPool NOTIFY structureChanged FINAL)
    Q_PROPERTY(QString leafGroupID READ leafGroupIDText NOTIFY structureChanged FINAL)
    Q_PROPERTY(int structureGroupCount READ structureGroupCount NOTIFY structureChanged FINAL)
    Q_PROPERTY(bool isBuildingStructure READ isBuildingStructure NOTIFY isBuildingStructureChanged FINAL)

public:
    using Groups = std::vector<kit::BrowserAssetGroup>;

    // A child of the level; takes its axis from the level's inputs and the
    // library's sticky axes.
    explicit BrowserLevelStructure(BrowserLevelModel& level);
    ~BrowserLevelStructure() override;

    kit::BrowserRegroupAxis regroupAxis() const { return m_regroupAxis; }
    // The user picks an axis: the rows start over on it.
    void setRegroupAxis(kit::BrowserRegroupAxis axis);
    kit::BrowserRegroupAxis paintedAxis() const { return m_paintedAxis; }
    bool allowsCascade() const { return m_allowsCascade; }
    const Groups& structureGroups() const { return *m_structureGroups; }
    // Shared with the workers of the patch: never changed in place.
    const std::shared_ptr<const Groups>& sharedStructureGroups() const { return m_structureGroups; }
    int structureGroupCount() const { return static_cast<int>(m_structureGroups->size()); }
    bool isLeafPool() const { return m_isLeafPool; }
    const std::string& leafGroupID() const { return m_leafGroupID; }
    bool isBuildingStructure() const { return m_isBuildingStructure; }
    void setIsBuildingStructure(bool value);
    // "first|last|count|axis|title|rootGroups" with "∅" for an empty pool.
    std::string structureTaskID() const;
    // "first|last|count|axis".
    std::string placeNamesTaskID() const;
    // At the root after an axis change: the library's groups are still the
    // old axis' until it publishes again.
    bool rootGroupsStale() const { return m_rootGroupsStale; }

    // ---- Reactions the level wires.
    // Starts the tasks whose identity changed (the pool, the axis, the root
    // groups).
    void restartTasksIfNeeded();
    void rootGroupsDidChange();
    // The Group By choices were cleared: the level goes to the axis it
    // would start with now (the library's at the root, which has followed
    // the clearing, else its remembered one or the one it was opened
    // with), without remembering it as a choice.
    void followStartingAxis();
    void adoptRootGroups(std::shared_ptr<const Groups> groups);
    // The root's library finished without groups for the axis: nothing
    // else will come.
    void endBuildingForEmptyRoot();
    // The place-name cache knows more names.
    void resolveGroupTitles();
    // Retitles the location groups and their rows from the names the
    // place-name cache knows now; only titles change.
    void applyPlaceTitles();
    // Stops the tasks; a result still on its way is dropped.
    void stop();
    // The pool changed under an open level: the tasks start again, and once
    // its groups are made anew the session analyses them first, as it does
    // a group just opened.
    void restartForFollowedPool();

    // ---- QML forms.
    QString regroupAxisRaw() const;
    void setRegroupAxisRaw(const QString& raw);
    QString paintedAxisRaw() const;
    QString leafGroupIDText() const { return QString::fromStdString(m_leafGroupID); }

Q_SIGNALS:
    void regroupAxisChanged();
    void paintedAxisChanged();
    void allowsCascadeChanged();
    void structureChanged();
    void isBuildingStructureChanged();

private:
    void axisDidChange();
    // The rows start over, waiting for the current axis' structure.
    void startOverOnAxis();
    QCoro::Task<> runStructureTask(std::stop_token stop);
    QCoro::Task<> rebuildStructure();
    QCoro::Task<> resolvePlaceNamesIfNeeded(std::stop_token stop);
    // Drops the results of the work begun before.
    platform::LatestRequest::Ticket nextStructureRequest();
    void requestLevelGroups(const platform::LatestRequest::Ticket& latest, std::optional<kit::AssetClusterNode> tree);
    void applyLevelGroups(session::LevelGroups made);
    void setStructureGroups(Groups groups);
    void ensureAxisPartition();
    void setPaintedAxis(kit::BrowserRegroupAxis axis);
    void setAllowsCascade(bool value);
    // Moves the level's groups to the front of the scan when asked to.
    void analyseFirstIfAsked();

    BrowserLevelModel& m_level;
    kit::BrowserRegroupAxis m_regroupAxis = kit::BrowserRegroupAxis::kitDefault;
    bool m_allowsCascade = false;
    kit::BrowserRegroupAxis m_paintedAxis = kit::BrowserRegroupAxis::kitDefault;
    std::shared_ptr<const Groups> m_structureGroups;
    // The bucket of each group below the root whose id is its photos' id.
    std::unordered_map<std::string, std::string> m_bucketKeys;
    bool m_isLeafPool = false;
    std::string m_leafGroupID;
    bool m_isBuildingStructure = false;
    platform::LatestRequest m_structureRequests;
    // Stopped when a newer structure request begins.
    std::stop_source m_levelRequest;
    bool m_rootGroupsStale = false;
    bool m_analyseFirst = false;

    // Tasks keyed by identity.
    std::string m_structureTaskID;
    std::string m_placeNamesTaskID;
    platform::TaskHandle m_structureTask;
    platform::TaskHandle m_placeNamesTask;
    platform::TaskHandle m_titleTask;
    bool m_titleTaskTrailing = false;
};

} // namespace pq::ui::list
