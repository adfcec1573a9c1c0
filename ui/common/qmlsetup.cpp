#include "ui/common/qmlsetup.h"

#include <QQmlEngine>
#include <QQuickStyle>
#include <QQuickWindow>

namespace pq::ui {

void configureQuickControls(bool softwareSceneGraph)
{
    QQuickStyle::setStyle(QStringLiteral("Fusion"));
    if (softwareSceneGraph)
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
}

void prepareQmlEngine(QQmlEngine& engine)
{
    const QString path = QStringLiteral("qrc:/qt/qml");
    if (!engine.importPathList().contains(path))
        engine.addImportPath(path);
}

} // namespace pq::ui
