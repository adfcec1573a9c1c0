// The words and symbols of the settings screen that depend on a value: the
// subtitles of its switches, the count of saved Group By choices, the
// options of its two pickers.
//
// Threads: any (pure functions).
#pragma once

#include <optional>

#include <QString>

#include "kit/browsergrouping.h"
#include "session/scanpowerpreference.h"

namespace pq::ui::settings {

// "No saved choices", "Forget 1 saved choice", "Forget 5 saved choices".
QString savedChoicesText(qsizetype count);

QString favoriteSubtitle(bool writeToLibrary);
// The Library section's footer; the Favorite switch only with the library.
QString libraryFooter(bool libraryInUse);
QString rememberSubtitle(bool remember);

// The stored default axis; a text that names no axis, or none, is the
// kit's default grouping.
kit::BrowserRegroupAxis defaultAxisFromStored(const std::optional<QString>& raw);
QString axisTitle(kit::BrowserRegroupAxis axis);
QString axisSymbol(kit::BrowserRegroupAxis axis);

// "Battery conservation", "Full analysis".
QString powerTitle(session::ScanPowerPreference preference);
// "bolt.fill" for full analysis, else "bolt.slash".
QString powerSymbol(session::ScanPowerPreference preference);

} // namespace pq::ui::settings
