#ifndef ZEL_CONFIG_CHECK_H
#define ZEL_CONFIG_CHECK_H

// What a log line says about a configuration mistake: why a file the
// configuration names cannot serve, where a relative path leads, and which
// name a misspelt one was probably meant to be.

#include "strings/zelstring.h"

// Empty when path names a regular file that can be read and holds at least
// one byte; else what is wrong with it: "does not exist", "is a directory",
// "is no regular file", "cannot be read: <reason>" or "is empty". An empty
// path gives "is not named".
CZelString zelConfigFileProblem(const char* path);

// Why the shared library at path did not load, right after the load
// failed on this thread: what is wrong with its file, else what the
// dynamic loader said (a missing dependency, a wrong architecture).
CZelString zelConfigLibraryProblem(const char* path);

// For a relative path, the text " (a relative path, taken from the working
// directory <dir>)"; empty for an absolute one. Paths in a configuration
// are taken as the process's working directory makes them.
CZelString zelConfigPathNote(const char* path);

// Whether name is a near miss of wanted: not the same without regard to
// case, but at most two letters inserted, removed, changed or swapped
// ("NlpEngin" for "NlpEngine", "RootDir" is not one for "RootKey").
bool zelIsNearName(const char* name, const char* wanted);

#endif
