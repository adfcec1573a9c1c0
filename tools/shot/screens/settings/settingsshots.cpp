// The settings screen: two photo sources (one not set up yet), the
// preferences at their defaults and nine people counted (the whole screen,
// taller than the sheet, so that every section shows); with nobody counted;
// and as the sheet over the window.
#include "tests/ui/common/fixtures/shotregistry.h"
#include "tests/ui/settings/fixtures/settingsfixture.h"
#include "ui/common/commonservices.h"

namespace pq::ui::settings {

namespace {

std::function<QVariantMap(ui::ShotContext&)> scenario(const char* name)
{
    return [name](ui::ShotContext& context) {
        auto* fixture = new SettingsFixture(QString::fromLatin1(name), context.services.folderChooser(), &context.owner);
        fixture->waitForPeople();
        return QVariantMap{{QStringLiteral("controller"), QVariant::fromValue(fixture->controller())}};
    };
}

} // namespace

void addSettingsShots(ui::ShotRegistry& shots)
{
    const QUrl view(QStringLiteral("qrc:/shots/ui_settings_shots/Settings.qml"));
    shots.add({QStringLiteral("app.settings"), QSize(480, 1380), view, scenario("sample")});
    shots.add({QStringLiteral("app.settings-empty"), QSize(480, 1000), view, scenario("empty")});
    shots.add({QStringLiteral("app.settings-sheet"), QSize(1100, 720),
               QUrl(QStringLiteral("qrc:/shots/ui_settings_shots/Sheet.qml")), scenario("sample")});
}

} // namespace pq::ui::settings
