// Screens of the shared views: the empty states, the coach cards, the undo
// badges on photos and the What's-This labels.
#include <QObject>
#include <QVariant>

#include "tests/ui/common/fixtures/fixturephotos.h"
#include "tests/ui/common/fixtures/shotregistry.h"
#include "ui/common/commonservices.h"
#include "ui/common/helpstate.h"

namespace pq::ui {

void addCommonShots(ShotRegistry& shots)
{
    // An empty fixture makes render create the QML with no initial properties.
    shots.add({QStringLiteral("common.states"), QSize(960, 560), QUrl(QStringLiteral("qrc:/shots/ui_common_shots/States.qml")), {}});
    shots.add({QStringLiteral("common.coach"), QSize(820, 420), QUrl(QStringLiteral("qrc:/shots/ui_common_shots/Coach.qml")), {}});
    shots.add({QStringLiteral("common.undo"), QSize(560, 240), QUrl(QStringLiteral("qrc:/shots/ui_common_shots/Undo.qml")),
               [](ShotContext& context) {
                   QStringList uris;
                   // Passes true for photos 1, 2, 4 and 5 and false for photo 3, so both kinds
                   // appear side by side. Adding them to context.photos is what lets the window's
                   // thumbnail provider resolve the URIs.
                   for (int i = 1; i <= 5; ++i)
                       uris.append(context.photos.add(i, i != 3));
                   return QVariantMap{{QStringLiteral("photos"), uris}};
               }});
    shots.add({QStringLiteral("common.whats-this"), QSize(760, 460), QUrl(QStringLiteral("qrc:/shots/ui_common_shots/WhatsThis.qml")),
               [](ShotContext& context) {
                   // The mode is set through the shared services, before the QML is created, so no
                   // property has to be passed.
                   context.services.helpState().setWhatsThisModeActive(true);
                   return QVariantMap();
               }});
}

} // namespace pq::ui
