// The browser window's first-run help: the explainer, then, 0.4 s after it
// closed and only when the photo library can be used then, the sheet that
// asks where the photo library's rejects go. Each is
// remembered in the defaults store and announced with
// "FirstRunHelpDidChange"; the explainer opens only while a source is
// usable. LibraryBrowserView.qml opens and closes the sheets as this says.
//
// Threads: main thread only.
#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include "platform/core/clock.h"
#include "ui/common/delayedaction.h"

Q_MOC_INCLUDE("ui/destinations/rejectdestinationsetupcontroller.h")

namespace pq::platform {
class DefaultsStore;
class NotificationCenter;
} // namespace pq::platform

namespace pq::ui {
class FolderChooser;
}

namespace pq::ui::destinations {
class RejectDestinationSetupController;
}

namespace pq::ui::browser {

class LibraryBrowserModel;

class FirstRunHelpFlow : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the browser window's controller")

    // The photo library's destination sheet; null without a photo library.
    Q_PROPERTY(pq::ui::destinations::RejectDestinationSetupController* destinationSetup READ destinationSetup CONSTANT FINAL)
    Q_PROPERTY(bool showExplainer READ showExplainer WRITE setShowExplainer NOTIFY showExplainerChanged FINAL)
    Q_PROPERTY(bool showFirstRunDest READ showFirstRunDest WRITE setShowFirstRunDest NOTIFY showFirstRunDestChanged FINAL)

public:
    static constexpr platform::Duration destinationPromptDelay = std::chrono::milliseconds(400);

    // The model, the stores and the chooser must outlive it.
    FirstRunHelpFlow(LibraryBrowserModel& model, platform::DefaultsStore& defaults, platform::NotificationCenter& centre,
                     platform::Clock& clock, FolderChooser& chooser, QObject* parent = nullptr);
    ~FirstRunHelpFlow() override;

    destinations::RejectDestinationSetupController* destinationSetup() const { return m_destinationSetup; }

    bool showExplainer() const { return m_showExplainer; }
    // Back to false (the sheet closed by any means) records the explainer
    // as seen and schedules the destination prompt.
    void setShowExplainer(bool show);
    bool showFirstRunDest() const { return m_showFirstRunDest; }
    // Back to false records the prompt as answered.
    void setShowFirstRunDest(bool show);

    // The sidebar's help button and the Help menu's request.
    Q_INVOKABLE void openExplainerFromHeader() { setShowExplainer(true); }
    void openExplainer();
    // The explainer's last page ended the sheet.
    Q_INVOKABLE void explainerFinished() { setShowExplainer(false); }
    // The destination sheet's "save" and "Not Now".
    Q_INVOKABLE void closeDestinationPrompt();

    // The window's content showed, or a source became usable.
    void showExplainerIfNeeded();

    // ---- The steps, for tests.
    void scheduleFirstRunDestinationPrompt();
    bool isDestinationPromptPending() const { return m_promptDelay.isPending(); }
    // Whether the photo library's destination is configured (false without one).
    bool isDestinationConfigured() const;

Q_SIGNALS:
    void showExplainerChanged();
    void showFirstRunDestChanged();

private:
    void postHelpChange();
    bool destinationPromptWanted() const;
    void finishExplainer();
    void finishDestinationPrompt();

    LibraryBrowserModel& m_model;
    platform::DefaultsStore& m_defaults;
    platform::NotificationCenter& m_centre;
    destinations::RejectDestinationSetupController* m_destinationSetup = nullptr;

    bool m_showExplainer = false;
    bool m_showFirstRunDest = false;
    DelayedAction m_promptDelay;
};

} // namespace pq::ui::browser
