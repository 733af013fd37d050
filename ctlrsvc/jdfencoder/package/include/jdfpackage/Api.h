// The export mark of this library's interface. Every public header of the library includes this
// file (again, so it has no include guard) and ends with #undef JDFPACKAGE_API, so that the code
// which includes them is left no macro.
#ifndef JDFPACKAGE_API
#if defined(__GNUC__)
#define JDFPACKAGE_API __attribute__((visibility("default")))
#else
#define JDFPACKAGE_API
#endif
#endif
