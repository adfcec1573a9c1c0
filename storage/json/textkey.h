// The text-key rules are the kit's (kit/textkey.h); this name is kept for the
// command line's dedup comparison until it includes the kit's header.
#pragma once

#include "kit/textkey.h"

namespace pq::storage {

using kit::textsEqual;

} // namespace pq::storage
