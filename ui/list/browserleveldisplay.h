// What a level's screen shows beside its rows: the library's work and the
// place names pending (the scan header's texts), the level's session for the
// scan header, the burst coach and the What's-This mode, the empty list's
// progress and the decode size of the covers. Its level owns it and tells it
// when what it reads changes.
//
// Threads: a main-thread QObject, like its level.
#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace pq::ui::list {

class BrowserLevelModel;

class BrowserLevelDisplay : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("A level's display is made by its level.")

    Q_PROPERTY(int coverSize READ coverSize NOTIFY coverSizeChanged FINAL)
    Q_PROPERTY(bool showsEmptyProgress READ showsEmptyProgress NOTIFY showsEmptyProgressChanged FINAL)
    Q_PROPERTY(bool showStackCoach READ showStackCoach NOTIFY showStackCoachChanged FINAL)
    Q_PROPERTY(bool whatsThisActive READ whatsThisActive NOTIFY whatsThisActiveChanged FINAL)
    // The level's PelloquintSession for the scan header and texts.
    Q_PROPERTY(QObject* session READ sessionObject CONSTANT FINAL)
    // The library's work the level's texts tell of; the place names pending.
    Q_PROPERTY(bool isLoadingAssets READ isLoadingAssets NOTIFY libraryWorkChanged FINAL)
    Q_PROPERTY(bool isBuildingScopeTree READ isBuildingScopeTree NOTIFY libraryWorkChanged FINAL)
    Q_PROPERTY(bool isExpandingScopeTree READ isExpandingScopeTree NOTIFY libraryWorkChanged FINAL)
    Q_PROPERTY(bool isPartitioningAxis READ isPartitioningAxis NOTIFY libraryWorkChanged FINAL)
    Q_PROPERTY(QString partitioningAxisTitle READ partitioningAxisTitle NOTIFY libraryWorkChanged FINAL)
    Q_PROPERTY(int pendingPlaces READ pendingPlaces NOTIFY libraryWorkChanged FINAL)

public:
    // A child of the level; reads the level's state as it is now.
    explicit BrowserLevelDisplay(BrowserLevelModel& level);
    ~BrowserLevelDisplay() override;

    // The decode size in pixels of cover thumbnails.
    int coverSize() const;
    bool showsEmptyProgress() const;
    bool showStackCoach() const { return m_showStackCoach; }
    bool whatsThisActive() const { return m_whatsThisActive; }
    // Copies the What's-This mode and refreshes the stack coach.
    Q_INVOKABLE void refreshHelp();
    void refreshStackCoachVisibility();
    void setShowStackCoach(bool value);
    // Tell of a change of the value since it was last read.
    void updateShowsEmptyProgress();
    void updateCoverSize();

    // ---- Chrome: the coach card and the scan header.
    QObject* sessionObject() const;
    bool isLoadingAssets() const;
    bool isBuildingScopeTree() const;
    bool isExpandingScopeTree() const;
    bool isPartitioningAxis() const;
    // The title of the axis the library partitions ("Year"); empty when none.
    QString partitioningAxisTitle() const;
    int pendingPlaces() const;
    // The coach card's "Got it": records the dismissal in the help defaults,
    // tells the help's listeners and hides the card.
    Q_INVOKABLE void dismissStackCoach();

Q_SIGNALS:
    void coverSizeChanged();
    void showsEmptyProgressChanged();
    void showStackCoachChanged();
    void whatsThisActiveChanged();
    void libraryWorkChanged();

private:
    BrowserLevelModel& m_level;
    bool m_showStackCoach = false;
    bool m_whatsThisActive = false;
    bool m_lastShowsEmptyProgress = false;
    int m_lastCoverSize = 0;
};

} // namespace pq::ui::list
