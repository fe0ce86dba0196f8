/* A module with nothing in it but what the build adds. */
int kvVersionProbe(void) { return 1; }
