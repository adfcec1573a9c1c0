// Screens of the reject-destination setup sheet: the first step for each
// source, the album step, the album list and the folder step with a refused
// name. Each is a controller over real destinations in a temporary folder,
// brought to its step by the actions the user would take.
#include <QObject>
#include <QVariant>

#include <qcoro/qcorotask.h>

#include "tests/ui/common/fixtures/shotregistry.h"
#include "tests/ui/destinations/fixtures/rejectdestinationsetupfixture.h"
#include "ui/common/commonservices.h"

namespace pq::ui::destinations {

namespace {

using Fixture = RejectDestinationSetupFixture;

QUrl sheet()
{
    return QUrl(QStringLiteral("qrc:/shots/ui_destinations_shots/Sheet.qml"));
}

const QSize sheetScreen(560, 600);

// Builds the fixture for one source, with the albums its library should hold (none by default).
// The chooser is the shot's scripted one, so no real dialog opens. context.owner frees the fixture
// after the window is gone.
Fixture* makeFixture(ShotContext& context, Fixture::Source source, QStringList albums = {})
{
    Fixture::Options options;
    options.source = source;
    options.albums = std::move(albums);
    options.chooser = &context.services.folderChooser();
    return new Fixture(std::move(options), &context.owner);
}

// Only the controller's pointer goes to QML, so the fixture behind it has to stay alive as long as
// the sheet.
QVariantMap showing(Fixture* fixture)
{
    return {{QStringLiteral("controller"), QVariant::fromValue(fixture->controller())}};
}

} // namespace

// Every screen uses the same QML; what differs is the step its controller has reached. The
// callbacks run before the sheet is created, so it opens directly at that step.
void addDestinationsShots(ShotRegistry& shots)
{
    // No action is taken on the controller, which leaves it at its first step.
    shots.add({QStringLiteral("destinations.choose.library"), sheetScreen, sheet(), [](ShotContext& context) {
                   return showing(makeFixture(context, Fixture::Source::PhotoLibrary));
               }});
    shots.add({QStringLiteral("destinations.choose.folders"), sheetScreen, sheet(), [](ShotContext& context) {
                   return showing(makeFixture(context, Fixture::Source::Folders));
               }});
    shots.add({QStringLiteral("destinations.album"), sheetScreen, sheet(), [](ShotContext& context) {
                   auto* fixture = makeFixture(context, Fixture::Source::PhotoLibrary,
                                               {QStringLiteral("Birds"), QStringLiteral("Trips / Italy / Rome"),
                                                QStringLiteral("Trips / Rejects")});
                   // The call the sheet's appearance would make comes first, then the user's
                   // choice to relocate.
                   fixture->controller()->prepareOnAppear();
                   fixture->controller()->beginRelocate();
                   return showing(fixture);
               }});
    shots.add({QStringLiteral("destinations.albumList"), sheetScreen, sheet(), [](ShotContext& context) {
                   auto* fixture = makeFixture(
                       context, Fixture::Source::PhotoLibrary,
                       {QStringLiteral("Birds"), QStringLiteral("Family"), QStringLiteral("Trips / Italy / Rome"),
                        QStringLiteral("Trips / Rejects"),
                        QStringLiteral("Work / Clients / Harbour Renovation 2024 / Site Visits / Second Floor Before and After"),
                        QStringLiteral("Work / Rejects"), QStringLiteral("zoo")});
                   // Two albums end in "Rejects", so the target is stored by the id found from the
                   // full path, with the last part as its title. This is done before
                   // prepareOnAppear, as if the target had been chosen in an earlier session.
                   fixture->storeTarget(fixture->albumId(QStringLiteral("Trips / Rejects")), QStringLiteral("Rejects"));
                   fixture->controller()->prepareOnAppear();
                   fixture->controller()->beginRelocate();
                   fixture->controller()->showExistingAlbums();
                   return showing(fixture);
               }});
    shots.add({QStringLiteral("destinations.folder.error"), sheetScreen, sheet(), [](ShotContext& context) {
                   auto* fixture = makeFixture(context, Fixture::Source::Folders);
                   auto* controller = fixture->controller();
                   controller->prepareOnAppear();
                   controller->beginRelocate();
                   // The chooser's answer has to be in place before the folder is asked for, as
                   // nobody is there to give one.
                   fixture->answerChooser(fixture->makeFolder(QStringLiteral("Pictures/Culled")));
                   // Runs the event loop until the coroutine ends. Without the wait, the name
                   // below could be submitted before a parent folder is set.
                   QCoro::waitFor(controller->folderStep()->pickParentFolder());
                   // The slash is a path separator and cannot be part of a folder's name, so
                   // creating the folder is refused and the step shows its error.
                   controller->setNewRelocateTitle(QStringLiteral("Rejects/2024"));
                   controller->folderStep()->createNamedFolder();
                   return showing(fixture);
               }});
}

} // namespace pq::ui::destinations
