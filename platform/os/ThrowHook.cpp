// The hook on the C++ throw that lets the exception logger record every thrown exception.
// Linked into every executable as an object file (see cmake/Corvane.cmake).
