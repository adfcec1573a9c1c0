// The real window over a small photo library made for the picture: painted
// photos on several days written as JPEG files, imported into an on-disk
// library in a temporary folder, access granted; the window's browser model,
// session and root level as the composition root makes them, scanning the
// photos for real.
//
// Threads: main thread only.
#pragma once

#include <functional>
#include <memory>

#include <QObject>
#include <QTemporaryDir>

namespace pq::platform {
class FakePowerMonitor;
class RecordingDesktopServices;
} // namespace pq::platform

namespace pq::storage {
class UbiquitousCacheMonitor;
}

namespace pq::ui {
struct ShotContext;
}

namespace pq::session {
class GroupByPreferences;
}

namespace pq::app {

class Composition;
class ContentController;

class LibraryWindowFixture : public QObject {
    Q_OBJECT

public:
    explicit LibraryWindowFixture(ui::ShotContext& context);
    ~LibraryWindowFixture() override;

    ContentController* content() const { return m_content; }
    // The root level shows its groups, each analysed.
    bool isSettled() const;

private:
    void writeLibrary();

    QTemporaryDir m_folder;
    std::unique_ptr<platform::FakePowerMonitor> m_power;
    std::unique_ptr<platform::RecordingDesktopServices> m_desktop;
    std::unique_ptr<Composition> m_graph;
    ContentController* m_content = nullptr;
};

} // namespace pq::app
