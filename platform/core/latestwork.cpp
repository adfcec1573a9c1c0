/*
 * Logs the exception that ended a request's work, letting none escape.
 */
#include "platform/core/latestwork.h"

#include <QtDebug>

namespace pq::platform {

void LatestWork::logFailure(const char* what, const std::exception_ptr& failure)
{
    try {
        // Rethrowing is how an exception_ptr's content is reached.
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        qWarning("%s failed: %s", what, e.what());
    } catch (...) {
        qWarning("%s failed", what);
    }
}

} // namespace pq::platform
