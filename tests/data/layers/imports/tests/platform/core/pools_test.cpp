// The platform's own tests use what the platform uses: accepted.
std::thread own(watch);
auto chained = future.then(&pool, work);
