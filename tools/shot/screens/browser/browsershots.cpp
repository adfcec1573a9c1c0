// Screens of the library browser window: the access prompt before access
// was asked and after it was refused, the detail column while the first
// photos load and for an empty folder, the split view with the photo
// library's albums and two folder roots, two folder roots (one with files
// that could not be read) beside a library that cannot be used (the
// sidebar's "Photo Library…") and the access
// prompt it opens, and the confirmation before a folder root is removed (the window's root level is the application's:
// its shot is browser.list in screens/app). Each is a controller over a
// real model in a temporary folder, set up as a load would leave it.
#include <QObject>
#include <QVariant>

#include "tests/ui/browser/fixtures/browserwindowfixture.h"
#include "tests/ui/common/fixtures/shotregistry.h"
#include "ui/common/commonservices.h"
#include "ui/common/defaults.h"
#include "ui/common/firstrunhelp.h"

namespace pq::ui::browser {

namespace {

using Access = BrowserWindowFixture::Access;

const QSize windowSize(1100, 720);

QUrl browser()
{
    return QUrl(QStringLiteral("qrc:/shots/ui_browser_shots/Browser.qml"));
}

BrowserWindowFixture* makeFixture(ShotContext& context, Access access)
{
    // The first-run help is done: no sheet covers the window.
    context.services.defaults().setBool(QString(explainerCompletedKey), true);
    context.services.defaults().setBool(QString(destPromptCompletedKey), true);
    return new BrowserWindowFixture(context.services, access, &context.owner);
}

QVariantMap showing(BrowserWindowFixture* fixture)
{
    return {{QStringLiteral("controller"), QVariant::fromValue(fixture->controller())}};
}

// The library's albums and two folder roots, with the first root selected.
BrowserWindowFixture* library(ShotContext& context)
{
    auto* fixture = makeFixture(context, Access::Authorized);
    fixture->showLibraryOutline();
    fixture->showFolderRoots({QStringLiteral("Lisbon Trip"), QStringLiteral("Garden")});
    fixture->selectNode(QStringLiteral("root-1"));
    return fixture;
}

} // namespace

void addBrowserShots(ShotRegistry& shots)
{
    shots.add({QStringLiteral("browser.access.notDetermined"), windowSize, browser(), [](ShotContext& context) {
                   return showing(makeFixture(context, Access::NotDetermined));
               }});
    shots.add({QStringLiteral("browser.access.denied"), windowSize, browser(), [](ShotContext& context) {
                   auto* fixture = makeFixture(context, Access::Denied);
                   fixture->setErrorMessage(QStringLiteral("Photo library access was not granted."));
                   return showing(fixture);
               }});
    shots.add({QStringLiteral("browser.foldersOnly"), windowSize, browser(), [](ShotContext& context) {
                   auto* fixture = makeFixture(context, Access::Denied);
                   fixture->showFolderRoots({QStringLiteral("Lisbon Trip"), QStringLiteral("Garden")});
                   fixture->setLeftOut(QStringLiteral("root-2"), 3);
                   fixture->selectNode(QStringLiteral("root-1"));
                   fixture->showGroups({QStringLiteral("Alfama at dusk"), QStringLiteral("Belém, 4 May")}, {38, 112});
                   return showing(fixture);
               }});
    shots.add({QStringLiteral("browser.accessSheet"), windowSize, browser(), [](ShotContext& context) {
                   auto* fixture = makeFixture(context, Access::NotDetermined);
                   fixture->showFolderRoots({QStringLiteral("Lisbon Trip"), QStringLiteral("Garden")});
                   fixture->selectNode(QStringLiteral("root-1"));
                   fixture->showGroups({QStringLiteral("Alfama at dusk"), QStringLiteral("Belém, 4 May")}, {38, 112});
                   fixture->controller()->openPhotoAccess();
                   return showing(fixture);
               }});
    shots.add({QStringLiteral("browser.scanning"), windowSize, browser(), [](ShotContext& context) {
                   auto* fixture = library(context);
                   fixture->showLoad(true, false, 0, false, false);
                   return showing(fixture);
               }});
    shots.add({QStringLiteral("browser.empty"), windowSize, browser(), [](ShotContext& context) {
                   auto* fixture = library(context);
                   fixture->selectNode(QStringLiteral("root-2"));
                   fixture->showLoad(false, true, 0, false, false);
                   return showing(fixture);
               }});
    shots.add({QStringLiteral("browser.removeFolder"), windowSize, browser(), [](ShotContext& context) {
                   auto* fixture = library(context);
                   fixture->showGroups({QStringLiteral("Alfama at dusk"), QStringLiteral("Belém, 4 May")}, {38, 112});
                   fixture->controller()->folderRoots()->requestFolderRemoval(QStringLiteral("root-1"));
                   return showing(fixture);
               }});
}

} // namespace pq::ui::browser
