// Screens of a level's top: the title with its toolbar, the scan header
// with the ring at 7 of the newest 20 groups and its details open, and the
// burst coach card; and the view options popover of the root level.
#include <QObject>
#include <QVariant>

#include "tests/ui/common/fixtures/shotregistry.h"
#include "ui/common/commonservices.h"
#include "ui/common/defaults.h"
#include "ui/common/settings.h"
#include "ui/list/listoptions.h"
#include "ui/list/scanheadermodel.h"

namespace pq::ui::list {

namespace {

QVariantMap scanHeaderFixture(ShotContext& context)
{
    auto* header = new list::ScanHeaderModel(&context.owner);
    header->setInputs({.isScanning = true, .total = 45, .finished = 7, .prefixReady = 7, .withStacks = 2});
    auto* options = new list::ListOptions(context.services.settings(), &context.owner);
    return {{QStringLiteral("header"), QVariant::fromValue(header)},
            {QStringLiteral("options"), QVariant::fromValue(options)}};
}

QVariantMap viewOptionsFixture(ShotContext& context)
{
    auto* options = new list::ListOptions(context.services.settings(), &context.owner);
    return {{QStringLiteral("options"), QVariant::fromValue(options)}};
}

} // namespace

void addListHeaderShots(ShotRegistry& shots)
{
    shots.add({QStringLiteral("list.scan-header"), {720, 420},
               QUrl(QStringLiteral("qrc:/shots/ui_list_header_shots/ScanHeader.qml")), scanHeaderFixture});
    shots.add({QStringLiteral("list.view-options"), {560, 680},
               QUrl(QStringLiteral("qrc:/shots/ui_list_header_shots/ViewOptions.qml")), viewOptionsFixture});
}

} // namespace pq::ui::list
