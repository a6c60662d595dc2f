#ifndef ZEL_EXPORT_H
#define ZEL_EXPORT_H

// Marks a name that a shared library may export. Both libraries build with
// hidden visibility; their version scripts then decide which of the marked
// names each one really exports (libzeltts.so the run-time functions and
// the shared empty string, the plug-in none of the foundation's).
#define ZEL_EXPORT __attribute__((visibility("default")))

#endif
