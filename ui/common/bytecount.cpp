/*
 * Turns a byte count into localized text by dividing by 1,000 until a unit fits, rounding to that
 * unit's digits and trimming the zeros left over.
 */
#include "ui/common/bytecount.h"

#include <array>
#include <cmath>

namespace pq::ui {

namespace {

struct Unit {
    const char* name;
    int fractionDigits;
};

// Values are divided down at most to the last entry; the largest magnitude, 2^63 bytes, is about
// 9.22 EB.
constexpr std::array<Unit, 6> units{{{"KB", 0}, {"MB", 1}, {"GB", 2}, {"TB", 2}, {"PB", 2}, {"EB", 2}}};

} // namespace

QString formatFileByteCount(qint64 bytes, const QLocale& locale)
{
    // The magnitude as unsigned: the most negative value has no positive
    // counterpart.
    const quint64 magnitude = bytes < 0 ? 0 - static_cast<quint64>(bytes) : static_cast<quint64>(bytes);
    const QString sign = bytes < 0 ? locale.negativeSign() : QString();
    if (magnitude < 1000) {
        const QString count = sign + locale.toString(magnitude);
        return magnitude == 1 ? count + QLatin1String(" byte") : count + QLatin1String(" bytes");
    }

    // Starts in KB, so 1,500,000 bytes is 1500 here and becomes 1.5 MB after one pass.
    double value = static_cast<double>(magnitude) / 1000.0;
    std::size_t unit = 0;
    while (unit + 1 < units.size() && value >= 1000.0) {
        value /= 1000.0;
        ++unit;
    }
    // 999.96 KB rounds to 1000 KB: write it as 1 MB.
    const double scale = std::pow(10.0, units[unit].fractionDigits);
    if (std::round(value * scale) / scale >= 1000.0 && unit + 1 < units.size()) {
        value /= 1000.0;
        ++unit;
    }

    QString text = locale.toString(value, 'f', units[unit].fractionDigits);
    const QString point = locale.decimalPoint();
    // Only digits after a decimal point may go: "2.50" becomes "2.5" and "3.00" becomes "3", while
    // "100" KB keeps its zeros.
    if (units[unit].fractionDigits > 0 && text.contains(point)) {
        while (text.endsWith(locale.zeroDigit()))
            text.chop(locale.zeroDigit().size());
        if (text.endsWith(point))
            text.chop(point.size());
    }
    return sign + text + QLatin1Char(' ') + QLatin1String(units[unit].name);
}

} // namespace pq::ui
