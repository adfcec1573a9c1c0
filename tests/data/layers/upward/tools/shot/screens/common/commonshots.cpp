// One parameterless free function, complete in itself, that returns 0.
int commonShots() { return 0; }
