// A single free function that takes nothing and returns 0.
int destinationsUnit() { return 0; }
