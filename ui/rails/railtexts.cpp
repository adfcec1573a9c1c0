/*
 * Makes the rails' wording from counts and flags, as free functions that keep nothing between
 * calls, so C++ callers and the RailTexts singleton get the same words. Sentences ending in the
 * caller's noun or starting with its verb are joined from literals, while the rest go through the
 * file's own tr().
 */
#include "ui/rails/railtexts.h"

#include <algorithm>

#include <QCoreApplication>

namespace pq::ui::rails {

namespace {

// The context must match the one the translations are filed under; with another, the source text
// comes back untranslated.
QString tr(const char* text)
{
    return QCoreApplication::translate("RailTexts", text);
}

} // namespace

QString railScopeLine(int count, const QString& scopeNoun)
{
    // Negative counts read as none here.
    if (count <= 0)
        return QStringLiteral("In this ") + scopeNoun;
    return QString::number(count) + QStringLiteral(" in this ") + scopeNoun;
}

QString rejectedRailAccessibleName(int count)
{
    return count <= 0 ? tr("Rejected photos, empty") : tr("Rejected photos, %1").arg(count);
}

QString keptRailAccessibleName(int count)
{
    return count <= 0 ? tr("Kept photos, empty") : tr("Kept photos, %1").arg(count);
}

QString rejectedHeaderHelp(int count)
{
    return count > 0 ? tr("Browse rejected photos in this group") : tr("No rejected photos in this group yet");
}

QString keptHeaderHelp(int count)
{
    return count > 0 ? tr("Browse kept photos in this group") : tr("No kept photos in this group yet");
}

QString commitAccessibleName(const QString& verb, int count)
{
    return verb + QLatin1Char(' ') + QString::number(count) + QStringLiteral(" rejected photos");
}

int keptOverflowCount(int count)
{
    // With 24 drawn, 30 photos give 6 and 10 give 0.
    return std::max(0, count - maxRenderedKeptThumbs);
}

QString keptOverflowText(int hidden)
{
    return tr("+%1").arg(hidden);
}

QString keptOverflowAccessibleName(int hidden)
{
    return tr("%1 more kept photos").arg(hidden);
}

QString keptFooterText(int count, const QString& scopeNoun)
{
    // Only 1 is singular, so 0 reads "0 kept photos".
    if (count == 1)
        return QStringLiteral("1 kept photo in this ") + scopeNoun;
    return QString::number(count) + QStringLiteral(" kept photos in this ") + scopeNoun;
}

QString keptCellAccessibleName(bool favorite)
{
    return favorite ? tr("Favorited photo") : tr("Kept photo");
}

QString keptUndoAccessibleName(bool favorite)
{
    return favorite ? tr("Undo favorite") : tr("Undo keep");
}

RailTexts::RailTexts(QObject* parent)
    : QObject(parent)
{
}

} // namespace pq::ui::rails
