// A module for the loader's tests, with one export.
extern "C" __attribute__((visibility("default"))) int QxTestModuleAdd(int a, int b) {
  return a + b;
}
