// The folder step of the reject-destination setup sheet: a new folder named
// on the sheet inside a location the user chooses, or an existing folder.
// The sheet's controller owns it and shares with it the name field, the
// validation message and the destination.
//
// Folder choosing awaits the FolderChooser; nothing here blocks. A chooser
// answer that arrives after reset() is dropped.
//
// Threads: main thread only.
#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

#include "platform/core/latestrequest.h"

namespace pq::ui {
class FolderChooser;
} // namespace pq::ui

namespace pq::ui::destinations {

class RejectDestinationSetupController;

class RejectFolderStep : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The reject-destination setup controller makes it.")

    Q_PROPERTY(QString parentFolderPath READ parentFolderPath NOTIFY parentFolderPathChanged FINAL)
    Q_PROPERTY(bool canUseThisFolder READ canUseThisFolder NOTIFY canUseThisFolderChanged FINAL)
    Q_PROPERTY(QString locationButtonText READ locationButtonText NOTIFY parentFolderPathChanged FINAL)

public:
    // The chooser must outlive the step.
    RejectFolderStep(RejectDestinationSetupController& sheet, FolderChooser& chooser);
    ~RejectFolderStep() override;

    static constexpr const char* chooseParentMessage = "Choose where to create the reject folder.";
    static constexpr const char* chooseExistingMessage = "Choose the folder rejected photos should move to.";
    static constexpr const char* chooseLabel = "Choose";

    QString parentFolderPath() const { return m_parentFolderPath; }
    bool canUseThisFolder() const;
    QString locationButtonText() const;

    Q_INVOKABLE void chooseParentFolder() { pickParentFolder(); }
    Q_INVOKABLE void createNamedFolder();
    Q_INVOKABLE void chooseExistingFolder() { pickExistingFolder(); }

    // The two folder actions as tasks, for callers that wait for the answer.
    QCoro::Task<> pickParentFolder();
    QCoro::Task<> pickExistingFolder();

    // Back to no location, and any chooser answer still awaited dropped.
    void reset();

Q_SIGNALS:
    void parentFolderPathChanged();
    void canUseThisFolderChanged();

private:
    void setParentFolderPath(const QString& path);
    // Hands the folder to the destination; false with the message shown when
    // it refuses.
    bool useFolder(const QString& path, const QString& title);

    RejectDestinationSetupController& m_sheet;
    FolderChooser& m_chooser;
    QString m_parentFolderPath;
    // The chooser answers awaited for this showing; a reset drops them.
    platform::LatestRequest m_showing;
};

} // namespace pq::ui::destinations
