// The application window as it opens.
#include "ui/common/fixtures/shotregistry.h"

namespace pq::app {

void addAppShots(ui::ShotRegistry& shots)
{
    shots.add({QStringLiteral("app.window"), QSize(1100, 720), QUrl(QStringLiteral("qrc:/qt/qml/Pelloquintar/App/Main.qml")), {}});
}

} // namespace pq::app
