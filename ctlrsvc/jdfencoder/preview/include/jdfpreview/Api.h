// The export mark of this library's interface. Every public header of the library (and its test
// switches' header) includes this file (again, so it has no include guard) and ends with
// #undef JDFPREVIEW_API, so that the code which includes them is left no macro.
#ifndef JDFPREVIEW_API
#if defined(__GNUC__)
#define JDFPREVIEW_API __attribute__((visibility("default")))
#else
#define JDFPREVIEW_API
#endif
#endif
