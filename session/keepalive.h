// A hold on the session for a part's coroutine: the screens await the parts
// directly (session->catalog(), session->dedupCache(), session->decisions()),
// so each such coroutine is a platform::KeptTask, which takes one through
// the part's keepAlive(), and the session outlives it. Empty when the
// session is already going.
#pragma once

#include <functional>
#include <memory>

namespace pq::session {

using KeepAlive = std::function<std::shared_ptr<const void>()>;

} // namespace pq::session
