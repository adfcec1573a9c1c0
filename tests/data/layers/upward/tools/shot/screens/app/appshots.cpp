// A single function that reads no state and returns 0.
int appShots() { return 0; }
