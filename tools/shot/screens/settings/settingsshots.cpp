// The settings screen: two photo sources (one not set up yet), the
// preferences at their defaults and nine people counted (the whole screen,
// taller than the sheet, so that every section shows); the same while the
// photo library cannot be read (its access row first); with nobody counted;
// and as the sheet over the window.
#include "tests/ui/common/fixtures/shotregistry.h"
#include "tests/ui/settings/fixtures/settingsfixture.h"
#include "ui/common/commonservices.h"

namespace pq::ui::settings {

namespace {

// `libraryAccess`: the photo library's access, by PhotoAuthorizationState's
// number (3, allowed, as the scenario makes it).
std::function<QVariantMap(ui::ShotContext&)> scenario(const char* name, int libraryAccess = 3)
{
    return [name, libraryAccess](ui::ShotContext& context) {
        auto* fixture = new SettingsFixture(QString::fromLatin1(name), context.services.folderChooser(), &context.owner);
        if (libraryAccess != 3)
            fixture->setLibraryAccess(libraryAccess);
        fixture->waitForPeople();
        return QVariantMap{{QStringLiteral("controller"), QVariant::fromValue(fixture->controller())}};
    };
}

} // namespace

void addSettingsShots(ui::ShotRegistry& shots)
{
    const QUrl view(QStringLiteral("qrc:/shots/ui_settings_shots/Settings.qml"));
    shots.add({QStringLiteral("app.settings"), QSize(480, 1380), view, scenario("sample")});
    shots.add({QStringLiteral("app.settings-no-library"), QSize(480, 1440), view, scenario("sample", 2)});
    shots.add({QStringLiteral("app.settings-empty"), QSize(480, 1000), view, scenario("empty")});
    shots.add({QStringLiteral("app.settings-sheet"), QSize(1100, 720),
               QUrl(QStringLiteral("qrc:/shots/ui_settings_shots/Sheet.qml")), scenario("sample")});
}

} // namespace pq::ui::settings
