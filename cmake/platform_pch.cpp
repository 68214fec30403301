// The unit that makes a precompiled platform header (cmake/QxPch.cmake):
// the header is all it needs.
