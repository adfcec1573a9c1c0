/*
 * Supplies the texts and symbols of the toolbar controls in two layers. The ListToolbar functions
 * work on enum values, and the ListToolbarTexts methods wrap them for QML: they turn raw text into
 * an enum value, call the function or the kit, and give text back. No state is kept, so a result
 * depends on the arguments alone.
 */
#include "ui/list/listtoolbartexts.h"

namespace pq::ui::list {

namespace {

// Falling back here means the functions below get a proper filter whatever text QML passes.
kit::BrowserListFilter filterFrom(const QString& raw)
{
    return kit::browserListFilterFromRaw(raw.toStdString()).value_or(kit::BrowserListFilter::unranked);
}

kit::BrowserRegroupAxis axisFrom(const QString& raw)
{
    return kit::browserRegroupAxisFromRaw(raw.toStdString()).value_or(kit::BrowserRegroupAxis::kitDefault);
}

// The length is passed along because a string_view need not end in a null character.
QString utf8Text(std::string_view raw)
{
    return QString::fromUtf8(raw.data(), qsizetype(raw.size()));
}

} // namespace

namespace ListToolbar {

QString filterTitle(kit::BrowserListFilter filter)
{
    switch (filter) {
    case kit::BrowserListFilter::duplicatesOnly:
        return QStringLiteral("Duplicates only");
    case kit::BrowserListFilter::unranked:
        return QStringLiteral("Duplicates and unranked");
    case kit::BrowserListFilter::everything:
        return QStringLiteral("Everything including ranked");
    }
    // Reached only by a value outside the cases above. With no default label, compilers can warn
    // when an enumerator is left out of the switch.
    return {};
}

QString filterSymbol(kit::BrowserListFilter filter)
{
    switch (filter) {
    case kit::BrowserListFilter::duplicatesOnly:
        return QStringLiteral("rectangle.stack.fill");
    case kit::BrowserListFilter::unranked:
        return QStringLiteral("rectangle.grid.1x3");
    case kit::BrowserListFilter::everything:
        return QStringLiteral("circle.grid.2x2.topleft.checkmark.filled");
    }
    return {};
}

// Each text also says what a click does, so it has to agree with nextFilter: change the cycle and
// these sentences together.
QString filterHelp(kit::BrowserListFilter filter)
{
    switch (filter) {
    case kit::BrowserListFilter::duplicatesOnly:
        return QStringLiteral("Duplicates only: automatic stacks and groups still scanning. Click to also show unranked "
                              "photos.");
    case kit::BrowserListFilter::unranked:
        return QStringLiteral("Duplicates and unranked photos. Hides fully ranked groups unless the checkmark is on. "
                              "Click to show everything.");
    case kit::BrowserListFilter::everything:
        return QStringLiteral("Showing everything, including ranked photos. Finished stacks tint Keep-green. "
                              "Click for duplicates only.");
    }
    return {};
}

kit::BrowserListFilter nextFilter(kit::BrowserListFilter filter)
{
    switch (filter) {
    case kit::BrowserListFilter::duplicatesOnly:
        return kit::BrowserListFilter::unranked;
    case kit::BrowserListFilter::unranked:
        return kit::BrowserListFilter::everything;
    case kit::BrowserListFilter::everything:
        return kit::BrowserListFilter::duplicatesOnly;
    }
    // The same fallback as in filterFrom.
    return kit::BrowserListFilter::unranked;
}

std::vector<kit::BrowserRegroupAxis> offeredAxes(bool isRoot)
{
    // The braces hold a pair of iterators, which copies the whole range into the vector.
    if (isRoot)
        return {kit::BrowserRegroupAxes::selectableAxes.begin(), kit::BrowserRegroupAxes::selectableAxes.end()};
    return {kit::BrowserRegroupAxes::allCases.begin(), kit::BrowserRegroupAxes::allCases.end()};
}

QString axisSymbol(kit::BrowserRegroupAxis axis)
{
    // The symbol comes from the kit's table of choices, so a new axis gets its symbol there and
    // not here.
    return utf8Text(kit::BrowserRegroupChoices::of(axis).symbol);
}

QString optionsHelp(kit::BrowserRegroupAxis axis)
{
    return QStringLiteral("View options: group by (") + utf8Text(kit::title(axis))
        + QStringLiteral("), sort order, thumbnail size, Settings");
}

} // namespace ListToolbar

QString ListToolbarTexts::filterTitle(const QString& filter) const
{
    // The ListToolbar qualifier is needed: inside this class the plain name finds the method,
    // which takes a QString, and hides the namespace function. The same goes for the other methods
    // that share a name with one.
    return ListToolbar::filterTitle(filterFrom(filter));
}

QString ListToolbarTexts::filterSymbol(const QString& filter) const
{
    return ListToolbar::filterSymbol(filterFrom(filter));
}

QString ListToolbarTexts::filterHelp(const QString& filter) const
{
    return ListToolbar::filterHelp(filterFrom(filter));
}

QString ListToolbarTexts::nextFilter(const QString& filter) const
{
    // Goes from raw text to enum, one step on, and back to raw text, so QML can store the result
    // as the new filter. Unknown text reads as unranked and therefore gives the raw value of
    // everything.
    return utf8Text(kit::rawValue(ListToolbar::nextFilter(filterFrom(filter))));
}

QStringList ListToolbarTexts::offeredAxes(bool isRoot) const
{
    QStringList axes;
    // Raw values, in the kit's order, which QML can hand back to axisTitle and axisSymbol.
    for (kit::BrowserRegroupAxis axis : ListToolbar::offeredAxes(isRoot))
        axes << utf8Text(kit::rawValue(axis));
    return axes;
}

QString ListToolbarTexts::axisTitle(const QString& axis) const
{
    // Unknown text gets the title of kitDefault, by way of axisFrom.
    return utf8Text(kit::title(axisFrom(axis)));
}

QString ListToolbarTexts::axisSymbol(const QString& axis) const
{
    return ListToolbar::axisSymbol(axisFrom(axis));
}

QString ListToolbarTexts::optionsHelp(const QString& axis) const
{
    return ListToolbar::optionsHelp(axisFrom(axis));
}

} // namespace pq::ui::list
