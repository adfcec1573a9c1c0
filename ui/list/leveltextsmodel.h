// The level texts as QML binds them: the level page sets the level's and the
// library model's values, hands in the session and the count of places
// still being named, and reads the progress text, the empty text, the
// level's scan line and the header to show (LevelTexts).
//
//     LevelTextsModel {
//         session: level.display.session; poolCount: level.poolCount
//         isBuildingStructure: level.isBuildingStructure …
//     }
//
// Threads: main thread only.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "ui/list/leveltexts.h"

namespace pq::ui::list {

class BrowserLevelModel;

class LevelTextsModel : public QObject {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(QObject* session READ session WRITE setSession NOTIFY inputsChanged FINAL)
    // The BrowserLevelModel; below the root its line counts the group's own
    // analysed photos and stacks. Null: the values set alone.
    Q_PROPERTY(QObject* level READ level WRITE setLevel NOTIFY inputsChanged FINAL)
    // The level.
    Q_PROPERTY(int poolCount READ poolCount WRITE setPoolCount NOTIFY inputsChanged FINAL)
    Q_PROPERTY(bool isBuildingStructure MEMBER m_isBuildingStructure WRITE setIsBuildingStructure NOTIFY inputsChanged FINAL)
    Q_PROPERTY(bool waitingForFirstRows MEMBER m_waitingForFirstRows WRITE setWaitingForFirstRows NOTIFY inputsChanged FINAL)
    Q_PROPERTY(bool hasRows MEMBER m_hasRows WRITE setHasRows NOTIFY inputsChanged FINAL)
    Q_PROPERTY(bool hasDisplayRows MEMBER m_hasDisplayRows WRITE setHasDisplayRows NOTIFY inputsChanged FINAL)
    // Raw values ("unranked", "location", …).
    Q_PROPERTY(QString listFilter MEMBER m_listFilter WRITE setListFilter NOTIFY inputsChanged FINAL)
    Q_PROPERTY(QString axis MEMBER m_axis WRITE setAxis NOTIFY inputsChanged FINAL)
    // The library model.
    Q_PROPERTY(bool isLoadingAssets MEMBER m_isLoadingAssets WRITE setIsLoadingAssets NOTIFY inputsChanged FINAL)
    Q_PROPERTY(bool isBuildingScopeTree MEMBER m_isBuildingScopeTree WRITE setIsBuildingScopeTree NOTIFY inputsChanged FINAL)
    Q_PROPERTY(bool isExpandingScopeTree MEMBER m_isExpandingScopeTree WRITE setIsExpandingScopeTree NOTIFY inputsChanged FINAL)
    Q_PROPERTY(bool isPartitioningAxis MEMBER m_isPartitioningAxis WRITE setIsPartitioningAxis NOTIFY inputsChanged FINAL)
    // Empty: none.
    Q_PROPERTY(QString partitioningAxisTitle MEMBER m_partitioningAxisTitle WRITE setPartitioningAxisTitle NOTIFY inputsChanged FINAL)
    // The place-name cache's pending count.
    Q_PROPERTY(int pendingPlaces MEMBER m_pendingPlaces WRITE setPendingPlaces NOTIFY inputsChanged FINAL)

    // Results; an empty text stands for none.
    Q_PROPERTY(QString progressMessage READ progressMessage NOTIFY textsChanged FINAL)
    Q_PROPERTY(QString emptyMessage READ emptyMessage NOTIFY textsChanged FINAL)
    Q_PROPERTY(QString statusLine READ statusLine NOTIFY textsChanged FINAL)
    // "none", "status" or "placeNaming".
    Q_PROPERTY(QString headerKind READ headerKind NOTIFY textsChanged FINAL)
    Q_PROPERTY(QString headerStatus READ headerStatus NOTIFY textsChanged FINAL)
    // What the place-naming header shows: its naming line while places are
    // pending, else headerStatus.
    Q_PROPERTY(QString placeNamingText READ placeNamingText NOTIFY textsChanged FINAL)
    // The place-naming header is on its naming line (not its fallback).
    Q_PROPERTY(bool namingPlaces READ namingPlaces NOTIFY textsChanged FINAL)

public:
    explicit LevelTextsModel(QObject* parent = nullptr);

    QObject* session() const;
    void setSession(QObject* session);
    QObject* level() const;
    void setLevel(QObject* level);
    int poolCount() const { return m_poolCount; }
    void setPoolCount(int value);
    void setIsBuildingStructure(bool value) { assign(m_isBuildingStructure, value); }
    void setWaitingForFirstRows(bool value) { assign(m_waitingForFirstRows, value); }
    void setHasRows(bool value) { assign(m_hasRows, value); }
    void setHasDisplayRows(bool value) { assign(m_hasDisplayRows, value); }
    void setListFilter(const QString& value) { assign(m_listFilter, value); }
    void setAxis(const QString& value) { assign(m_axis, value); }
    void setIsLoadingAssets(bool value) { assign(m_isLoadingAssets, value); }
    void setIsBuildingScopeTree(bool value) { assign(m_isBuildingScopeTree, value); }
    void setIsExpandingScopeTree(bool value) { assign(m_isExpandingScopeTree, value); }
    void setIsPartitioningAxis(bool value) { assign(m_isPartitioningAxis, value); }
    void setPartitioningAxisTitle(const QString& value) { assign(m_partitioningAxisTitle, value); }
    void setPendingPlaces(int value) { assign(m_pendingPlaces, value); }

    QString progressMessage() const { return m_progressMessage; }
    QString emptyMessage() const { return m_emptyMessage; }
    QString statusLine() const { return m_statusLine; }
    QString headerKind() const { return m_headerKind; }
    QString headerStatus() const { return m_headerStatus; }
    QString placeNamingText() const { return m_placeNamingText; }
    bool namingPlaces() const { return m_namingPlaces; }

    LevelValues levelValues() const;
    LibraryModelValues modelValues() const;

Q_SIGNALS:
    void inputsChanged();
    void textsChanged();

private:
    template <class T>
    void assign(T& field, const T& value)
    {
        if (field == value)
            return;
        field = value;
        Q_EMIT inputsChanged();
        recompute();
    }
    void recompute();

    // The group's own figures; none at the root or without a level.
    std::optional<GroupFigures> groupFigures() const;

    QPointer<session::PelloquintSession> m_session;
    std::vector<QMetaObject::Connection> m_connections;
    QPointer<BrowserLevelModel> m_level;
    std::vector<QMetaObject::Connection> m_levelConnections;
    int m_poolCount = 0;
    bool m_isBuildingStructure = false;
    bool m_waitingForFirstRows = false;
    bool m_hasRows = false;
    bool m_hasDisplayRows = false;
    QString m_listFilter = QStringLiteral("unranked");
    QString m_axis = QStringLiteral("kitDefault");
    bool m_isLoadingAssets = false;
    bool m_isBuildingScopeTree = false;
    bool m_isExpandingScopeTree = false;
    bool m_isPartitioningAxis = false;
    QString m_partitioningAxisTitle;
    int m_pendingPlaces = 0;

    QString m_progressMessage;
    QString m_emptyMessage;
    QString m_statusLine;
    QString m_headerKind = QStringLiteral("none");
    QString m_headerStatus;
    QString m_placeNamingText;
    bool m_namingPlaces = false;
};

} // namespace pq::ui::list
