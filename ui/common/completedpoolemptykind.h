// Which message the group list shows when everything of its level is
// ranked; the list decides, CompletedPoolEmptyView shows it.
#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace pq::ui {

namespace CompletedPoolEmptyKind {
Q_NAMESPACE
QML_ELEMENT

enum Kind {
    AllRanked,
    DuplicatesFinished,
};
Q_ENUM_NS(Kind)

} // namespace CompletedPoolEmptyKind

} // namespace pq::ui
