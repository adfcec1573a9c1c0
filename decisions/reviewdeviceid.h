// This machine's device identifier: it stamps every decision record made
// here and every decisions envelope built here. Made once per machine and
// user account, kept in the user-defaults store, never changed.
#pragma once

#include <string>

#include "platform/core/defaultsstore.h"

namespace pq::decisions {

// The user-defaults key.
inline constexpr char reviewDeviceIdKey[] = "reviewDecisions.deviceId";

// The stored identifier; when there is none, or it is empty, a new random
// UUID in upper case (36 characters) is stored and returned. Main thread.
std::string currentReviewDeviceId(platform::DefaultsStore& defaults);

} // namespace pq::decisions
