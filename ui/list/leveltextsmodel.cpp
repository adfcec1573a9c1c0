/*
 * Keeps the level texts in step with their inputs for QML. Property setters, scan signals of the
 * session and pool or row signals of the level all end in recompute(), which gathers the inputs
 * into value structs, runs the LevelTexts functions and stores the results. inputsChanged goes out
 * before the texts are worked out again, so a handler of it still reads the old texts;
 * textsChanged follows when a result differs. The session and the level are held by QPointer and
 * not owned.
 */
#include "ui/list/leveltextsmodel.h"

#include "ui/list/browserlevellisting.h"
#include "ui/list/browserlevelmodel.h"

namespace pq::ui::list {

LevelTextsModel::LevelTextsModel(QObject* parent)
    : QObject(parent)
{
    // Fills the texts from the default inputs, so that emptyMessage reads "Nothing in this
    // selection." even before a property is set.
    recompute();
}

QObject* LevelTextsModel::session() const
{
    return m_session.data();
}

void LevelTextsModel::setSession(QObject* object)
{
    // An object of another type casts to null: after the warning it clears the current session
    // just as null does.
    auto* session = qobject_cast<session::PelloquintSession*>(object);
    if (object && !session)
        qWarning("LevelTextsModel: %s is not a session", object->metaObject()->className());
    // Setting the same session again must not connect a second time, or each scan signal would run
    // recompute() twice.
    if (session == m_session)
        return;
    // The handles of the old session are dropped before the new one is stored; otherwise its
    // signals would go on triggering recompute().
    for (const auto& connection : m_connections)
        disconnect(connection);
    m_connections.clear();
    m_session = session;
    if (session) {
        using S = session::ScanFront;
        // The list deduces one pointer type, so a signal with a different signature cannot join it
        // and needs its own connect, as groupScansChanged has below.
        for (auto signal : {&S::isScanningChanged, &S::isIntentScanningChanged, &S::canResumeBackgroundScanChanged,
                            &S::isPausedChanged, &S::startupPrefixTerminalCountChanged, &S::groupsWithStacksCountChanged,
                            &S::intentScanGroupIDChanged, &S::leafScanProgressChanged})
            m_connections.push_back(connect(&session->scan(), signal, this, &LevelTextsModel::recompute));
        m_connections.push_back(
            connect(session, &session::PelloquintSession::groupScansChanged, this, &LevelTextsModel::recompute));
        // A session that goes leaves texts without scan work.
        m_connections.push_back(connect(session, &QObject::destroyed, this, &LevelTextsModel::recompute));
    }
    Q_EMIT inputsChanged();
    recompute();
}

QObject* LevelTextsModel::level() const
{
    return m_level.data();
}

// The level serves groupFigures() alone. The pool count, the build flags and the row flags still
// arrive through their own properties.
void LevelTextsModel::setLevel(QObject* object)
{
    auto* level = qobject_cast<BrowserLevelModel*>(object);
    if (object && !level)
        qWarning("LevelTextsModel: %s is not a level", object->metaObject()->className());
    if (level == m_level)
        return;
    for (const auto& connection : m_levelConnections)
        disconnect(connection);
    m_levelConnections.clear();
    m_level = level;
    if (level) {
        m_levelConnections.push_back(connect(level, &BrowserLevelModel::poolChanged, this, &LevelTextsModel::recompute));
        m_levelConnections.push_back(
            connect(level->listing(), &BrowserLevelListing::allRowsChanged, this, &LevelTextsModel::recompute));
        // Qt clears QPointers before it emits destroyed, so recompute() already sees no level and
        // drops the group's figures.
        m_levelConnections.push_back(connect(level, &QObject::destroyed, this, &LevelTextsModel::recompute));
    }
    Q_EMIT inputsChanged();
    recompute();
}

// Walks the whole pool and all rows on every recompute(), so the cost grows with the group. 14
// photos, 9 of them with an analysis version, and 2 stack rows give {9, 2}.
std::optional<GroupFigures> LevelTextsModel::groupFigures() const
{
    // Without figures levelStatusLine() falls back to the scope-wide lines, which is what the root
    // needs.
    if (!m_level || m_level->isRoot() || m_level->isRetired())
        return std::nullopt;
    GroupFigures figures;
    for (const sources::DedupAssetRef& photo : m_level->poolAssets()) {
        // A record made by a rating alone has no analysis version.
        const auto info = photo->imageInfo();
        if (info && info->analysisVersion)
            ++figures.analyzed;
    }
    for (const SharedRow& row : m_level->listing()->allRows()) {
        if (row->kind == kit::BrowserRow::Kind::stack)
            ++figures.stacks;
    }
    return figures;
}

void LevelTextsModel::setPoolCount(int value)
{
    assign(m_poolCount, value);
}

// Raw strings that are not recognised fall back silently to unranked and kitDefault.
LevelValues LevelTextsModel::levelValues() const
{
    return {
        .poolCount = m_poolCount,
        .isBuildingStructure = m_isBuildingStructure,
        .waitingForFirstRows = m_waitingForFirstRows,
        .hasRows = m_hasRows,
        .hasDisplayRows = m_hasDisplayRows,
        .listFilter = kit::browserListFilterFromRaw(m_listFilter.toStdString()).value_or(kit::BrowserListFilter::unranked),
        .axis = kit::browserRegroupAxisFromRaw(m_axis.toStdString()).value_or(kit::BrowserRegroupAxis::kitDefault),
        .group = groupFigures(),
    };
}

// An empty title becomes no title, so progressMessage() does not produce "by …" with a gap.
LibraryModelValues LevelTextsModel::modelValues() const
{
    return {
        .isLoadingAssets = m_isLoadingAssets,
        .isBuildingScopeTree = m_isBuildingScopeTree,
        .isExpandingScopeTree = m_isExpandingScopeTree,
        .isPartitioningAxis = m_isPartitioningAxis,
        .partitioningAxisTitle = m_partitioningAxisTitle.isEmpty() ? std::nullopt
                                                                   : std::optional<QString>(m_partitioningAxisTitle),
    };
}

// Emits textsChanged but not inputsChanged, so it does not set itself off again.
void LevelTextsModel::recompute()
{
    const LevelValues level = levelValues();
    const LibraryModelValues model = modelValues();
    const LevelScanValues scan = m_session ? LevelScanValues::of(*m_session) : LevelScanValues{};
    const LevelTexts::ScanHeaderChoice header = LevelTexts::scanHeader(model, level, scan);
    // Worked out whatever the header kind is: with 3 places pending on a non-place axis this text
    // is filled too, so a view has to go by headerKind.
    const std::optional<QString> naming =
        LevelTexts::placeNamingHeaderText(level.poolCount, m_pendingPlaces, header.status);

    QString progress = LevelTexts::progressMessage(model, level).value_or(QString());
    QString empty = LevelTexts::emptyMessage(model, level, scan);
    QString line = LevelTexts::levelStatusLine(level, scan).value_or(QString());
    QString kind = header.kind == LevelTexts::ScanHeaderChoice::Kind::status        ? QStringLiteral("status")
                   : header.kind == LevelTexts::ScanHeaderChoice::Kind::placeNaming ? QStringLiteral("placeNaming")
                                                                                     : QStringLiteral("none");
    QString status = header.status.value_or(QString());
    QString namingText = naming.value_or(QString());
    const bool namingPlaces = m_pendingPlaces >= 1;
    // Scan signals can come often without altering a word; bindings are woken only when one of the
    // seven results differs.
    if (progress == m_progressMessage && empty == m_emptyMessage && line == m_statusLine && kind == m_headerKind
        && status == m_headerStatus && namingText == m_placeNamingText && namingPlaces == m_namingPlaces)
        return;
    // All results are stored before the one signal, so a handler reads a matching set.
    m_progressMessage = std::move(progress);
    m_emptyMessage = std::move(empty);
    m_statusLine = std::move(line);
    m_headerKind = std::move(kind);
    m_headerStatus = std::move(status);
    m_placeNamingText = std::move(namingText);
    m_namingPlaces = namingPlaces;
    Q_EMIT textsChanged();
}

} // namespace pq::ui::list
