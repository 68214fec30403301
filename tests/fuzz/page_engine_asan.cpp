// The page-engine targets allocate and free many blocks an input. With the
// sanitizer's whole quarantine (256 MB) each input's blocks are fresh pages
// to fill and fault in, a third to a half of their time under the
// sanitizer; 16 MB still holds the blocks freed in an input and in the
// inputs just before it, so a use after free there is still caught.
// ASAN_OPTIONS given to a run win.
extern "C" const char* __asan_default_options() { return "quarantine_size_mb=16"; }
