// The list pane's rows for the UI benchmarks: a mix of groups, stacks and
// single photos whose covers cycle through `uris`.
#pragma once

#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

namespace pq::bench {

// Builds rows as variant maps whose content depends only on the index, so equal arguments give
// equal lists. The covers wrap around: with four URIs, row 3 shows numbers 3, 0 and 1. The URI
// list must not be empty unless count is zero, since its size is the divisor.
inline QVariantList listRows(const QStringList& uris, int count)
{
    const auto cover = [&](int i) { return uris[i % uris.size()]; };
    QVariantList rows;
    for (int i = 0; i < count; ++i) {
        // The stack test comes first, so row 35, divisible by both 5 and 7, is a stack and not a
        // singleton.
        const QString kind = i % 5 == 0 ? QStringLiteral("stack") : i % 7 == 0 ? QStringLiteral("singleton")
                                                                           : QStringLiteral("group");
        QVariantMap row{{"rowId", QStringLiteral("r%1").arg(i)},
                        {"kind", kind},
                        {"cellTitle", QStringLiteral("Group %1").arg(i)},
                        {"subtitle", QStringLiteral("%1 photos · %2 duplicates").arg(i % 40 + 2).arg(i % 3)},
                        {"coverPhotoUris", QStringList{cover(i), cover(i + 1), cover(i + 2)}},
                        {"trailingControl", i % 11 == 0 ? 1 : 3},
                        {"menuLabel", QStringLiteral("Rescan Stacks")}};
        if (kind == QLatin1String("stack")) {
            row.insert("badgeCount", 6);
            row.insert("stackView", true);
            // The three URIs after the row's own covers, wrapping around in the same way.
            row.insert("badgeMiniUris", QStringList{cover(i + 3), cover(i + 4), cover(i + 5)});
        }
        rows.push_back(row);
    }
    return rows;
}

} // namespace pq::bench
