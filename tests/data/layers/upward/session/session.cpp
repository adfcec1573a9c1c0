// Defines one free function; it keeps no state, returning 0.
int sessionUnit() { return 0; }
