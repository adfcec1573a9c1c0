/*
 * Drives two one-time sheets in a fixed order, each shown by a flag. Setting a flag back to false
 * records its sheet as done in the defaults store and posts a change notice, which the
 * constructor's observer answers by checking whether the explainer is still due. Closing the
 * explainer also starts a delay, after which the destination prompt opens if it is still wanted.
 * The destination controller's signals close that prompt through the same flag.
 */
#include "ui/browser/firstrunhelpflow.h"

#include <stdexcept>

#include "platform/core/defaultsstore.h"
#include "platform/core/notificationcenter.h"
#include "sources/catalog/photosourcecatalog.h"
#include "ui/browser/librarybrowsermodel.h"
#include "ui/common/firstrunhelp.h"
#include "ui/destinations/rejectdestinationsetupcontroller.h"

namespace pq::ui::browser {

FirstRunHelpFlow::FirstRunHelpFlow(LibraryBrowserModel& model, platform::DefaultsStore& defaults,
                                   platform::NotificationCenter& centre, platform::Clock& clock, FolderChooser& chooser,
                                   QObject* parent)
    : QObject(parent)
    , m_model(model)
    , m_defaults(defaults)
    , m_centre(centre)
    , m_promptDelay(clock)
{
    if (sources::PhotoSource* photos = m_model.photoLibrary()) {
        try {
            m_destinationSetup =
                new destinations::RejectDestinationSetupController(photos->rejectDestination(), chooser, {}, this);
        } catch (const std::logic_error&) {
            // A library without a destination has no sheet to show.
        }
        if (m_destinationSetup) {
            // Saving and "Not Now" both answer the prompt.
            connect(m_destinationSetup, &destinations::RejectDestinationSetupController::saved, this,
                    &FirstRunHelpFlow::closeDestinationPrompt);
            connect(m_destinationSetup, &destinations::RejectDestinationSetupController::cancelled, this,
                    &FirstRunHelpFlow::closeDestinationPrompt);
        }
    }

    m_centre.observe(QString(firstRunHelpDidChange), this, [this](const QVariantMap&) { showExplainerIfNeeded(); });
    m_centre.observe(QString(firstRunHelpOpenExplainer), this, [this](const QVariantMap&) { openExplainer(); });
}

FirstRunHelpFlow::~FirstRunHelpFlow() = default;

void FirstRunHelpFlow::setShowExplainer(bool show)
{
    if (show == m_showExplainer)
        return;
    // The flag changes before the signal, so a slot that reads the property sees the new value.
    // With the early return above, finishExplainer() runs once for each closing, not for each call
    // with false.
    m_showExplainer = show;
    Q_EMIT showExplainerChanged();
    if (!show)
        finishExplainer();
}

void FirstRunHelpFlow::setShowFirstRunDest(bool show)
{
    if (show == m_showFirstRunDest)
        return;
    m_showFirstRunDest = show;
    Q_EMIT showFirstRunDestChanged();
    if (!show)
        finishDestinationPrompt();
}

void FirstRunHelpFlow::postHelpChange()
{
    m_centre.post(QString(firstRunHelpDidChange));
}

void FirstRunHelpFlow::showExplainerIfNeeded()
{
    if (m_model.hasAnySource() && !m_defaults.boolean(QString(explainerCompletedKey)))
        setShowExplainer(true);
}

void FirstRunHelpFlow::openExplainer()
{
    // Unlike showExplainerIfNeeded(), this ignores the completed key, so a user can open the
    // explainer again after having seen it.
    if (m_model.hasAnySource())
        setShowExplainer(true);
}

void FirstRunHelpFlow::finishExplainer()
{
    // The key has to be written first: the notice leads to showExplainerIfNeeded(), which would
    // open the sheet again while the key is unset, and destinationPromptWanted() refuses the
    // prompt until it is set.
    m_defaults.setBool(QString(explainerCompletedKey), true);
    postHelpChange();
    scheduleFirstRunDestinationPrompt();
}

bool FirstRunHelpFlow::isDestinationConfigured() const
{
    sources::PhotoSource* photos = m_model.photoLibrary();
    if (!photos)
        return false;
    try {
        // A library that throws std::logic_error here counts as not configured, the same answer as
        // having no library.
        return photos->rejectDestination().isConfigured();
    } catch (const std::logic_error&) {
        return false;
    }
}

bool FirstRunHelpFlow::destinationPromptWanted() const
{
    // The prompt asks where the library's rejects go: a user of folders
    // alone is not asked (a first reject or commit asks instead).
    return m_defaults.boolean(QString(explainerCompletedKey)) && !m_defaults.boolean(QString(destPromptCompletedKey))
           && m_model.isPhotoAccessUsable() && !isDestinationConfigured();
}

void FirstRunHelpFlow::scheduleFirstRunDestinationPrompt()
{
    // Checking before the start keeps the delay from being pending when no prompt is due.
    if (!destinationPromptWanted())
        return;
    // Everything is read again after the pause: the explainer may have been
    // reopened or the prompt answered meanwhile.
    m_promptDelay.start(destinationPromptDelay, [this] {
        if (!m_showExplainer && destinationPromptWanted())
            setShowFirstRunDest(true);
    });
}

void FirstRunHelpFlow::closeDestinationPrompt()
{
    // This write is needed although finishDestinationPrompt() repeats it: if the sheet is not
    // open, setShowFirstRunDest(false) returns early and nothing else would record the answer.
    // With the sheet open, the key is written and the notice posted twice.
    m_defaults.setBool(QString(destPromptCompletedKey), true);
    postHelpChange();
    setShowFirstRunDest(false);
}

// Reached whenever the flag falls to false, so a sheet dismissed without either button counts as
// answered too.
void FirstRunHelpFlow::finishDestinationPrompt()
{
    m_defaults.setBool(QString(destPromptCompletedKey), true);
    postHelpChange();
}

} // namespace pq::ui::browser
