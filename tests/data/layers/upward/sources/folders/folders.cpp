// One function of external linkage that does nothing but return 0.
int foldersUnit() { return 0; }
