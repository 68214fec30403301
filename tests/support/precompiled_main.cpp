// The program that builds the tests' precompiled header.
int main() { return 0; }
