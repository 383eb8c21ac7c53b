// Returns the fixed runtime version 1; a copy returning 0 counts as changed.
int runtime_version() { return 1; }
