// Defines a single function that calls nothing and returns 0.
int uiCommonUnit() { return 0; }
