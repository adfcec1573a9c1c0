// A program may take the process-wide store and hand it down.
int cliCount() { return pq::Store::shared().count(); }
