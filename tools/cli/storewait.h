// The commands' wait for another process's hold on the application's store
// (a window's save, another command's commit): told on standard error with
// the process waited for, and given up after a bound, so that a holder that
// never lets go (a process stopped part way) ends the command with a reason
// instead of leaving it waiting.
//
// The bound is ten minutes; PELLOQUINTAR_STORE_WAIT_SECONDS sets another
// (whole seconds, 0 gives up at once).
#pragma once

#include <chrono>

#include <QString>

#include "storage/stores/storefolderlock.h"

namespace pq::cli {

std::chrono::milliseconds storeWaitLimit();

// Holds the store in `root` for the command (named in its messages, such as
// "commit"); a holder whose failure() says why it holds nothing.
storage::StoreFolderLock::Holder holdStore(const QString& root, const char* command);

} // namespace pq::cli
