// The help's explainer pages as QML reads them: the singleton HelpCopy.
//
// Threads: main thread only.
#pragma once

#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace pq::app {

class HelpCopyTexts : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(HelpCopy)
    QML_SINGLETON

    Q_PROPERTY(QVariantList explainerPages READ explainerPages CONSTANT FINAL)
    Q_PROPERTY(QVariantList folderExplainerPages READ folderExplainerPages CONSTANT FINAL)

public:
    using QObject::QObject;

    QVariantList explainerPages() const;
    QVariantList folderExplainerPages() const;
};

} // namespace pq::app
