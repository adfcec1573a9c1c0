// A program may take the process-wide store and hand it down.
int cliCount() { return pq::Store::shared().count(); }
// And the system clock, which it hands to every part.
long long cliNow() { return pq::platform::Clock::system().now(); }
