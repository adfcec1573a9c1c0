/*
 * Looks the identifier up under one key and otherwise makes one, writing it to the store before
 * returning it so that the next call can find it.
 */
#include "decisions/reviewdeviceid.h"

#include <QUuid>

namespace pq::decisions {

std::string currentReviewDeviceId(platform::DefaultsStore& defaults)
{
    const QString key = QString::fromLatin1(reviewDeviceIdKey);
    if (const auto stored = defaults.string(key); stored && !stored->isEmpty())
        return stored->toStdString();
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    defaults.setString(key, id);
    return id.toStdString();
}

} // namespace pq::decisions
