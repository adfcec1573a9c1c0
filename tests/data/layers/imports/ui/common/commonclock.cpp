// A view reaching for the system clock instead of the one it is handed:
// refused.
#include "ui/common/commonview.h"

long long commonNow() { return pq::platform::Clock::system().now(); }
