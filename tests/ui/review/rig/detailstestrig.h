// The photo details of one compare screen for the Quick Tests: a compare
// model over made-up photos (folder photos, or library photos with a date
// and a place), with a desktop and an editing service that only record what
// they are asked. The photos are set from QML with makeStack().
//
//     DetailsTestRig { id: rig; Component.onCompleted: rig.makeStack(13, false) }
//     PhotoDetailChips { details: rig.details }
//
// Threads: main thread.
#pragma once

#include <memory>

#include <QObject>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include "ui/review/comparedetails.h"

namespace pq::platform {
class RecordingDesktopServices;
}

namespace pq::ui::review::testing {

class RecordingEditing;

class DetailsTestRig : public QObject {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(pq::ui::review::CompareDetails* details READ details NOTIFY detailsChanged FINAL)
    // The undecided photos in the model's order.
    Q_PROPERTY(QStringList rail READ rail NOTIFY detailsChanged FINAL)
    Q_PROPERTY(QString status READ status NOTIFY statusChanged FINAL)

public:
    explicit DetailsTestRig(QObject* parent = nullptr);
    ~DetailsTestRig() override;

    // A new stack of `count` photos and new details for it.
    Q_INVOKABLE void makeStack(int count, bool library);
    Q_INVOKABLE bool focus(const QString& uri);
    Q_INVOKABLE void resetShownDetails() { CompareDetails::setLastMetadataVisible(false); }

    CompareDetails* details() const { return m_details.get(); }
    QStringList rail() const;
    QString status() const;
    // The files handed to the file manager, the photos to the editor.
    Q_INVOKABLE QStringList revealed() const;
    Q_INVOKABLE QStringList edited() const;

Q_SIGNALS:
    void detailsChanged();
    void statusChanged();

private:
    std::unique_ptr<platform::RecordingDesktopServices> m_desktop;
    std::unique_ptr<RecordingEditing> m_editing;
    std::unique_ptr<CompareDetails> m_details;
    std::unique_ptr<StackCompareModel> m_model;
};

} // namespace pq::ui::review::testing
