/*
 * Maps plain values to the words and symbol names of the settings screen, with no state, so the
 * same input gives the same text. Axis titles and symbols come from the kit and are only converted
 * to QString here, while the power and switch texts are written out in place.
 */
#include "ui/settings/settingstexts.h"

namespace pq::ui::settings {

using kit::BrowserRegroupAxis;

QString savedChoicesText(qsizetype count)
{
    // Zero and negative counts share this text, so the sentence below only ever holds a count of
    // one or more.
    if (count <= 0)
        return QStringLiteral("No saved choices");
    return QStringLiteral("Forget ") + QString::number(count) + QStringLiteral(" saved ")
        + (count == 1 ? QStringLiteral("choice") : QStringLiteral("choices"));
}

QString favoriteSubtitle(bool writeToLibrary)
{
    return writeToLibrary ? QStringLiteral("Favorite also sets the Photo Library heart")
                          : QStringLiteral("Favorite stays in Pelloquintar only");
}

QString libraryFooter(bool libraryInUse)
{
    const QString reject = QStringLiteral("Reject: where staged photos go on commit, per photo source.");
    if (!libraryInUse)
        return reject;
    // The added sentence starts with a space, as it is joined straight onto the first.
    return reject + QStringLiteral(" Favorite: optionally mark the same heart as Photo Library.");
}

QString rememberSubtitle(bool remember)
{
    return remember ? QStringLiteral("Saved choices survive app relaunch")
                    : QStringLiteral("Choices reset when the app quits");
}

BrowserRegroupAxis defaultAxisFromStored(const std::optional<QString>& raw)
{
    if (!raw)
        return BrowserRegroupAxis::kitDefault;
    // Two cases end in the default here: no stored text, caught above, and a stored text that the
    // kit does not recognise.
    return kit::browserRegroupAxisFromRaw(raw->toStdString()).value_or(BrowserRegroupAxis::kitDefault);
}

QString axisTitle(BrowserRegroupAxis axis)
{
    const std::string_view text = kit::title(axis);
    // A string_view need not end in a null character, so the length is passed along with the data.
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

QString axisSymbol(BrowserRegroupAxis axis)
{
    const std::string_view symbol = kit::BrowserRegroupChoices::of(axis).symbol;
    return QString::fromUtf8(symbol.data(), qsizetype(symbol.size()));
}

QString powerTitle(session::ScanPowerPreference preference)
{
    // Any preference other than full analysis gets the battery wording; a new one would need its
    // own case here and in powerSymbol().
    return preference == session::ScanPowerPreference::fullAnalysis ? QStringLiteral("Full analysis")
                                                                     : QStringLiteral("Battery conservation");
}

QString powerSymbol(session::ScanPowerPreference preference)
{
    return preference == session::ScanPowerPreference::fullAnalysis ? QStringLiteral("bolt.fill")
                                                                     : QStringLiteral("bolt.slash");
}

} // namespace pq::ui::settings
