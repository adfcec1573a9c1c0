// A benchmark starts a thread of its own: refused.
std::jthread feeder(feed);
