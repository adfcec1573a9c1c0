// Screens of the group list: one level with every kind of row (a group
// under analysis, a waiting group with its analyse button, a group with
// duplicates, stacks drawn from the stack and offered for review as one,
// single photos with their dates and the footer of held-back photos), and
// a level whose photos are all ranked.
#include <QObject>
#include <QVariant>

#include "ui/common/fixtures/fixturephotos.h"
#include "ui/common/fixtures/shotregistry.h"

namespace pq::ui {

void addListShots(ShotRegistry& shots)
{
    const QUrl level(QStringLiteral("qrc:/shots/ui_list_shots/Level.qml"));
    shots.add({QStringLiteral("list.level"), QSize(720, 640), level, [](ShotContext& context) {
                   QStringList uris;
                   for (int i = 1; i <= 12; ++i)
                       uris.append(context.photos.add(i, i % 4 != 2));
                   return QVariantMap{{QStringLiteral("photos"), uris}};
               }});
    shots.add({QStringLiteral("list.completed"), QSize(720, 480), level, [](ShotContext&) {
                   return QVariantMap{{QStringLiteral("photos"), QStringList()},
                                      {QStringLiteral("completed"), true}};
               }});
}

} // namespace pq::ui
