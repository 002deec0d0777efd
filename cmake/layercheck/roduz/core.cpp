// Returns the time advanced by one, so 2 becomes 3, and keeps no state between calls.
int RzCoreTick(int time) { return time + 1; }
