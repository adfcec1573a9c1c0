// The texts of the kept and rejected rails and sheets that depend on a
// count: the scope line under a rail's title, the rails' spoken names and
// header tooltips, the commit button's spoken name, the kept rail's
// overflow tile and the kept sheet's footer. QML reads them through the
// singleton RailTexts.
//
// Texts put together from a number and a word are plain text; the fixed
// ones are translatable.
//
// Threads: any; no state.
#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace pq::ui::rails {

// Most thumbnails the kept rail draws; the rest are counted by its tile.
inline constexpr int maxRenderedKeptThumbs = 24;

// "In this <noun>" for none, "1 in this <noun>", "<count> in this <noun>".
QString railScopeLine(int count, const QString& scopeNoun);
// "Rejected photos, empty" or "Rejected photos, <count>".
QString rejectedRailAccessibleName(int count);
// "Kept photos, empty" or "Kept photos, <count>".
QString keptRailAccessibleName(int count);
QString rejectedHeaderHelp(int count);
QString keptHeaderHelp(int count);
// "<verb> <count> rejected photos" ("Remove 3 rejected photos").
QString commitAccessibleName(const QString& verb, int count);
// The photos past the kept rail's 24, never below 0.
int keptOverflowCount(int count);
// "+<hidden>".
QString keptOverflowText(int hidden);
// "<hidden> more kept photos".
QString keptOverflowAccessibleName(int hidden);
// "1 kept photo in this <noun>", "<count> kept photos in this <noun>".
QString keptFooterText(int count, const QString& scopeNoun);
// "Favorited photo" or "Kept photo".
QString keptCellAccessibleName(bool favorite);
// "Undo favorite" or "Undo keep".
QString keptUndoAccessibleName(bool favorite);

class RailTexts : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

    Q_PROPERTY(int maxRenderedKeptThumbs READ maxRenderedKept CONSTANT FINAL)

public:
    explicit RailTexts(QObject* parent = nullptr);

    int maxRenderedKept() const { return maxRenderedKeptThumbs; }

    Q_INVOKABLE QString scopeLine(int count, const QString& scopeNoun) const { return railScopeLine(count, scopeNoun); }
    Q_INVOKABLE QString rejectedRailName(int count) const { return rejectedRailAccessibleName(count); }
    Q_INVOKABLE QString keptRailName(int count) const { return keptRailAccessibleName(count); }
    Q_INVOKABLE QString rejectedHelp(int count) const { return rejectedHeaderHelp(count); }
    Q_INVOKABLE QString keptHelp(int count) const { return keptHeaderHelp(count); }
    Q_INVOKABLE QString commitName(const QString& verb, int count) const { return commitAccessibleName(verb, count); }
    Q_INVOKABLE QString overflowText(int hidden) const { return keptOverflowText(hidden); }
    Q_INVOKABLE QString overflowName(int hidden) const { return keptOverflowAccessibleName(hidden); }
    Q_INVOKABLE QString keptFooter(int count, const QString& scopeNoun) const { return keptFooterText(count, scopeNoun); }
    Q_INVOKABLE QString keptCellName(bool favorite) const { return keptCellAccessibleName(favorite); }
    Q_INVOKABLE QString keptUndoName(bool favorite) const { return keptUndoAccessibleName(favorite); }
};

} // namespace pq::ui::rails
