// Byte sizes as the user reads them, in decimal units (1 KB = 1,000 bytes):
// "1 byte", "999 bytes", "12 KB", "1.5 MB", "2.35 GB". Kilobytes show no
// fraction, megabytes one digit, larger units two; trailing zeros are
// dropped, and a value that rounds to 1,000 of a unit is written in the
// next one. The number follows the locale's decimal separator.
//
// Threads: any.
#pragma once

#include <QLocale>
#include <QString>

namespace pq::ui {

QString formatFileByteCount(qint64 bytes, const QLocale& locale = QLocale());

} // namespace pq::ui
