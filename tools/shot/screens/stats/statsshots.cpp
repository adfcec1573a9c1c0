// The statistics screen: with made-up statistics (the whole screen, taller
// than the sheet, so that every section shows), with none, with no
// statistics server to share with, and as the sheet over the window.
#include "tests/ui/common/fixtures/shotregistry.h"
#include "tests/ui/stats/fixtures/statsfixture.h"

namespace pq::ui::stats {

namespace {

std::function<QVariantMap(ui::ShotContext&)> scenario(const char* name)
{
    return [name](ui::ShotContext& context) {
        auto* fixture = new StatsFixture(&context.owner);
        fixture->setScenario(QString::fromLatin1(name));
        return QVariantMap{{QStringLiteral("model"), QVariant::fromValue(fixture->model())}};
    };
}

} // namespace

void addStatsShots(ui::ShotRegistry& shots)
{
    const QUrl source(QStringLiteral("qrc:/shots/ui_stats_shots/Stats.qml"));
    shots.add({QStringLiteral("app.stats"), QSize(560, 1560), source, scenario("sample")});
    shots.add({QStringLiteral("app.stats-empty"), QSize(560, 640), source, scenario("empty")});
    shots.add({QStringLiteral("app.stats-no-server"), QSize(560, 1560), source, scenario("noServer")});
    shots.add({QStringLiteral("app.stats-sheet"), QSize(1100, 720), QUrl(QStringLiteral("qrc:/shots/ui_stats_shots/Sheet.qml")),
               scenario("sample")});
}

} // namespace pq::ui::stats
