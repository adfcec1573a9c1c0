// The set-up of the Qt Quick Test runners (pq_add_qml_test): each test file
// gets a fresh QML engine with in-memory services (a light theme with
// motion, an empty in-memory defaults store, a notification centre of its
// own, scripted dialogs, made-up photos behind image://thumbnail/), and the
// singleton PqTest through which a test changes them:
//
//     import Pelloquintar.Test   // PqTest
//     PqTest.setReduceMotion(true)
//     PqTest.setDefault("dedupHelpCoachStackDismissed", true)
//     const uri = PqTest.photo(2)
//
// Threads: main thread.
#pragma once

#include <memory>

#include <QObject>
#include <QVariant>

#include "tests/ui/common/fixtures/fixturephotos.h"
#include "ui/common/commonservices.h"

class QQmlEngine;

namespace pq::test {

class QuickTestSupport : public QObject {
    Q_OBJECT

public:
    QuickTestSupport(std::unique_ptr<ui::CommonServices> services, QObject* parent = nullptr);
    ~QuickTestSupport() override;

    Q_INVOKABLE void setDark(bool dark);
    Q_INVOKABLE void setReduceMotion(bool reduce);
    Q_INVOKABLE void setDefault(const QString& key, const QVariant& value);
    // The uri of made-up photo `number`.
    Q_INVOKABLE QString photo(int number);
    // The same, with its file on disk (for rigs over a real session).
    Q_INVOKABLE QString photoOnDisk(int number) { return m_photos.addOnDisk(number); }
    // The names of the notifications posted so far, in order.
    Q_INVOKABLE QStringList postedNotifications() const { return m_posted; }

    ui::CommonServices& services() const { return *m_services; }
    // The record of a made-up photo, for test rigs that build models of them.
    std::shared_ptr<sources::DedupAsset> photoAsset(const QString& uri) const { return m_photos.asset(uri); }

    // Fresh services and a PqTest singleton for the engine.
    static void setUpEngine(QQmlEngine& engine);

private:
    ui::FixturePhotos m_photos;
    std::unique_ptr<ui::CommonServices> m_services;
    QStringList m_posted;
};

} // namespace pq::test
