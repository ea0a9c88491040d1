// Compiled by layer_check.sh with one layer's include roots and one header: it builds exactly when that
// layer may include the header.
#include PROBE_HEADER

int main() { return 0; }
