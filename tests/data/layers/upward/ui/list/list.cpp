// One free function that needs no header and returns 0.
int uiListUnit() { return 0; }
