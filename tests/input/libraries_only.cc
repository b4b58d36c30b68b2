// Loaded with the solver's shared libraries and nothing else of it: see
// OutOfMemory.ReachesMainUnderTheLeastLimit in input_test.cc.
int main() { return 0; }
