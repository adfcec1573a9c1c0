// What the list's row views show of one row of a level, beyond the row's
// own fields: the cover photos (the newest unranked ones), whether every
// photo is ranked, the subtitle and accessibility text, the count badge,
// the stack drawn from the stack itself, the trailing mark and control,
// the button's help and the context menu's item. BrowserRowListModel serves
// each as a role; each is computed from the row and the level when read.
//
// Threads: main thread only (reads the level and its library).
#pragma once

#include <optional>
#include <string>

#include <QString>
#include <QStringList>
#include <QVariant>

#include "kit/browserrow.h"
#include "kit/reviewplan.h"

namespace pq::ui::list {

class BrowserLevelModel;

namespace BrowserRowView {

// The trailing control of a row, as RowTrailingControl.qml numbers it.
enum class TrailingControl { none, spinner, analyze, rescan };
// The trailing mark, as RowCellLayout.qml numbers it.
enum class Mark { none, ranked, manualReview };

// Up to three of the newest loaded photos not yet ranked, else the row's
// first three cover photos; only photos the library has loaded.
QStringList coverPhotos(const BrowserLevelModel& level, const kit::BrowserRow& row);
// At least one member is loaded and every loaded member is ranked.
bool isFullyRanked(const BrowserLevelModel& level, const kit::BrowserRow& row);
// A group of two or more photos waiting for analysis and not analysed.
bool analyzeNow(const kit::BrowserRow& row);
// The live progress of a group the session is analysing.
std::optional<std::string> liveScanDetail(const BrowserLevelModel& level, const kit::BrowserRow& row);
// A stack row offered for review as one (no recommendation).
bool isManual(const kit::BrowserRow& row);
// The stack of a stack row that is not manual, when the session's plans
// hold it.
std::optional<kit::DuplicateStack> shownStack(const BrowserLevelModel& level, const kit::BrowserRow& row);

TrailingControl trailingControl(const BrowserLevelModel& level, const kit::BrowserRow& row);
// Empty: the context menu has no item.
QString menuLabel(const BrowserLevelModel& level, const kit::BrowserRow& row);
QString menuSymbol(const kit::BrowserRow& row);
// The tool tip of a group row's button; empty for other rows.
QString help(const BrowserLevelModel& level, const kit::BrowserRow& row);

// The value of the view role `name` ("cellTitle", "subtitle", …; see
// BrowserRowListModel) of the row; invalid for an unknown name.
QVariant role(const BrowserLevelModel& level, const kit::BrowserRow& row, const QByteArray& name);

} // namespace BrowserRowView

} // namespace pq::ui::list
