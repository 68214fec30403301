// Only linked, never run: the link is the check (CMakeLists.txt).
int main() { return 0; }
