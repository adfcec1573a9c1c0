// Screens of the group list: one level with every kind of row (a group
// under analysis, a waiting group with its analyse button, a group with
// duplicates, stacks drawn from the stack and offered for review as one,
// single photos with their dates and the footer of held-back photos) under
// its toolbar and scan line and between its rails, the same with What's-This
// on, and a level whose photos are all ranked.
#include <QObject>
#include <QVariant>

#include "tests/ui/common/fixtures/fixturephotos.h"
#include "tests/ui/common/fixtures/shotregistry.h"
#include "tools/shot/screens/rails/railshostworld.h"
#include "ui/common/commonservices.h"
#include "ui/common/defaults.h"
#include "ui/common/helpstate.h"
#include "ui/common/settings.h"
#include "ui/list/listoptions.h"
#include "ui/list/scanheadermodel.h"

namespace pq::ui::list {

void addListShots(ShotRegistry& shots)
{
    const QUrl level(QStringLiteral("qrc:/shots/ui_list_shots/Level.qml"));
    // Every kind of row under the toolbar and between the rails.
    const auto everyRow = [](ShotContext& context) {
        QStringList uris;
        for (int i = 1; i <= 12; ++i)
            uris.append(context.photos.add(i, i % 4 != 2));
        uris.append(context.photos.addDamaged());
        auto* header = new list::ScanHeaderModel(&context.owner);
        header->setInputs(
            {.isScanning = true, .total = 45, .finished = 7, .prefixReady = 7, .withStacks = 2});
        auto* options = new list::ListOptions(context.services.settings(), &context.owner);
        auto* rails = rails::shots::makeShotController(context, 3, 2);
        return QVariantMap{{QStringLiteral("photos"), uris},
                           {QStringLiteral("header"), QVariant::fromValue(header)},
                           {QStringLiteral("options"), QVariant::fromValue(options)},
                           {QStringLiteral("rails"), QVariant::fromValue(rails)}};
    };
    shots.add({QStringLiteral("list.level"), QSize(720, 640), level, everyRow});
    // The same with What's-This on: the toolbar's titles, the labels, and
    // the list filter's tooltip.
    shots.add({QStringLiteral("list.level-whatsthis"), QSize(720, 640), level, [everyRow](ShotContext& context) {
                   context.services.helpState().setWhatsThisModeActive(true);
                   QVariantMap properties = everyRow(context);
                   properties.insert(QStringLiteral("whatsThis"), true);
                   properties.insert(QStringLiteral("tooltipOf"), QStringLiteral("listFilterButton"));
                   return properties;
               }});
    shots.add({QStringLiteral("list.completed"), QSize(720, 480), level, [](ShotContext& context) {
                   auto* header = new list::ScanHeaderModel(&context.owner);
                   auto* options = new list::ListOptions(context.services.settings(), &context.owner);
                   return QVariantMap{{QStringLiteral("photos"), QStringList()},
                                      {QStringLiteral("completed"), true},
                                      {QStringLiteral("header"), QVariant::fromValue(header)},
                                      {QStringLiteral("options"), QVariant::fromValue(options)}};
               }});
}

} // namespace pq::ui::list
