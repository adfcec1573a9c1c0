// A view reaching for a process-wide store: refused. The note below, a
// comment naming Store::shared(), is not.
#include "ui/common/commonview.h"

// Store::shared() would be the process's own.
int commonCount() { return pq::Store::shared().count(); }
