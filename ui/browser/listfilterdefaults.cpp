/*
 * Reads the list filter from its raw string in the defaults store and carries an older Boolean
 * preference over to that string.
 */
#include "ui/browser/listfilterdefaults.h"

#include "platform/core/defaultsstore.h"

namespace pq::ui::browser {

kit::BrowserListFilter storedListFilter(const platform::DefaultsStore& defaults)
{
    const std::optional<QString> raw = defaults.string(QString::fromLatin1(listFilterKey));
    if (!raw)
        return kit::BrowserListFilter::unranked;
    // A string that matches no filter reads as unranked but stays in the store unchanged.
    return kit::browserListFilterFromRaw(raw->toStdString()).value_or(kit::BrowserListFilter::unranked);
}

void migrateListFilterDefault(platform::DefaultsStore& defaults)
{
    const QString key = QString::fromLatin1(listFilterKey);
    // Any stored value wins, even one no reader understands.
    if (defaults.contains(key))
        return;
    const QString legacy = QString::fromLatin1(legacyDuplicatesOnlyKey);
    if (!defaults.contains(legacy))
        return;
    // A stored false is carried over too, as unranked; from then on the new key exists and the
    // check above ends every later run.
    const kit::BrowserListFilter filter =
        defaults.boolean(legacy) ? kit::BrowserListFilter::duplicatesOnly : kit::BrowserListFilter::unranked;
    defaults.setString(key, QString::fromLatin1(kit::rawValue(filter).data(), kit::rawValue(filter).size()));
}

} // namespace pq::ui::browser
