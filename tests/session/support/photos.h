// Library photos for the session tests.
#pragma once

#include "support/libraryphoto.h"

namespace pq::session::test {

using ::pq::test::photo;

} // namespace pq::session::test
