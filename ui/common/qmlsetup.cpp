#include "ui/common/qmlsetup.h"

#include <QByteArray>
#include <QImage>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QQmlEngine>
#include <QQmlIncubationController>
#include <QQuickStyle>
#include <QQuickTextureFactory>
#include <QQuickWindow>
#include <QTimer>

namespace pq::ui {

void configureQuickControls(bool softwareSceneGraph)
{
    QQuickStyle::setStyle(QStringLiteral("Fusion"));
    if (softwareSceneGraph)
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
}

bool isCpuRasterizer(const QByteArray& glRenderer)
{
    const QByteArray name = glRenderer.toLower();
    for (const char* rasterizer : {"llvmpipe", "softpipe", "swrast", "software rasterizer"}) {
        if (name.contains(rasterizer))
            return true;
    }
    return false;
}

namespace {

QByteArray openGlRenderer()
{
    QOpenGLContext context;
    if (!context.create())
        return {};
    QOffscreenSurface surface;
    surface.setFormat(context.format());
    surface.create();
    if (!surface.isValid() || !context.makeCurrent(&surface))
        return {};
    const auto* name = reinterpret_cast<const char*>(context.functions()->glGetString(GL_RENDERER));
    QByteArray renderer(name ? name : "");
    context.doneCurrent();
    return renderer;
}

} // namespace

void chooseSceneGraph()
{
    if (qEnvironmentVariableIsSet("QT_QUICK_BACKEND") || qEnvironmentVariableIsSet("QSG_RHI_BACKEND"))
        return;
    if (!isCpuRasterizer(openGlRenderer()))
        return;
    // On the software renderer's basic loop, which paints on the main
    // thread. Its threaded loop paints a Shape's node on the render thread
    // through the item, which the main thread may take out of the window
    // meanwhile, and can leave the window's destructor waiting at quit.
    // That loop is chosen through the environment only, and other threads
    // run by now: glibc's getenv reads it without a lock.
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
}

namespace {

class SlicedIncubation final : public QObject, public QQmlIncubationController {
public:
    SlicedIncubation(int sliceMs, QObject* parent) : QObject(parent), m_sliceMs(sliceMs)
    {
        // At zero: due once the events waiting have been handled.
        m_turn.setInterval(0);
        QObject::connect(&m_turn, &QTimer::timeout, this, [this] {
            incubateFor(m_sliceMs);
            if (incubatingObjectCount() == 0)
                m_turn.stop();
        });
    }

protected:
    void incubatingObjectCountChanged(int count) override
    {
        if (count > 0 && !m_turn.isActive())
            m_turn.start();
    }

private:
    int m_sliceMs;
    QTimer m_turn;
};

} // namespace

void installSlicedIncubation(QQmlEngine& engine, int sliceMs)
{
    if (engine.incubationController())
        return;
    // Deleted with the engine, as the window whose controller it replaces.
    engine.setIncubationController(new SlicedIncubation(sliceMs, &engine));
}

void prepareQmlEngine(QQmlEngine& engine)
{
    // Qt Quick chooses its scene graph backend the first time one is asked
    // for, without a lock: a thumbnail's texture made on the image reader's
    // thread while the first window is made here could leave that window on
    // OpenGL, whatever backend was set. Ask here first, on this thread.
    static const bool backendChosen = [] {
        QImage pixel(1, 1, QImage::Format_ARGB32_Premultiplied);
        pixel.fill(Qt::transparent);
        delete QQuickTextureFactory::textureFactoryForImage(pixel);
        return true;
    }();
    Q_UNUSED(backendChosen);
    const QString path = QStringLiteral("qrc:/qt/qml");
    if (!engine.importPathList().contains(path))
        engine.addImportPath(path);
}

} // namespace pq::ui
