// A lone function, with no includes, whose result is 0.
int storageUnit() { return 0; }
