// The words and symbols of the list's toolbar controls: the list filter
// button's three states and their cycle, the view options' axes (which a
// level offers, their titles and symbols) and the button's help. QML reads
// them through the singleton ListToolbarTexts; filters and axes go by their
// raw values ("unranked", "month", …).
//
// Threads: the functions on any thread; the QML object on the main thread.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include "kit/browsergrouping.h"
#include "kit/browserlistfilter.h"

namespace pq::ui::list {

namespace ListToolbar {

QString filterTitle(kit::BrowserListFilter filter);
QString filterSymbol(kit::BrowserListFilter filter);
QString filterHelp(kit::BrowserListFilter filter);
// The next filter of the cycle: duplicates only, unranked, everything, and
// round again.
kit::BrowserListFilter nextFilter(kit::BrowserListFilter filter);

// The axes a level offers: every one but city at the root, all eight below.
std::vector<kit::BrowserRegroupAxis> offeredAxes(bool isRoot);
QString axisSymbol(kit::BrowserRegroupAxis axis);
// "View options: group by (Month), sort order, thumbnail size, Settings".
QString optionsHelp(kit::BrowserRegroupAxis axis);

} // namespace ListToolbar

class ListToolbarTexts : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    // Unknown raw values read as the defaults (unranked, smart groups).
    Q_INVOKABLE QString filterTitle(const QString& filter) const;
    Q_INVOKABLE QString filterSymbol(const QString& filter) const;
    Q_INVOKABLE QString filterHelp(const QString& filter) const;
    Q_INVOKABLE QString nextFilter(const QString& filter) const;
    Q_INVOKABLE QStringList offeredAxes(bool isRoot) const;
    Q_INVOKABLE QString axisTitle(const QString& axis) const;
    Q_INVOKABLE QString axisSymbol(const QString& axis) const;
    Q_INVOKABLE QString optionsHelp(const QString& axis) const;
};

} // namespace pq::ui::list
