// One free function, without input or state, that returns 0.
int kitUnit() { return 0; }
