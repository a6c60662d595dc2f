#ifndef ZEL_MODULE_PATH_H
#define ZEL_MODULE_PATH_H

// Finds the file of the shared library (or program) that holds this code,
// from the process's memory map, so the library can find its configuration
// next to itself wherever it was loaded from. The installation directories
// (bin, share, lib, etc, ...) are derived from the found path.
//
// One path is remembered for the process (each copy of the foundation has
// its own); br_init_lib and br_init replace it and the br_find_* functions
// read it. Every char* returned here is malloc'ed and released with free().

#include <cstdint>

#include "strings/zelstring.h"

// Error codes of br_init.
enum {
    BR_INIT_ERROR_NOMEM = 0,
    BR_INIT_ERROR_OPEN_MAPS = 1,
    BR_INIT_ERROR_READ_MAPS = 2,
    BR_INIT_ERROR_INVALID_MAPS = 3,
};

// The file of the library that holds this code; empty when it cannot be
// found. False only when memory ran out.
bool zelGetCurrentModuleFileName(CZelString& out);

// Parses one line of /proc/self/maps: true with the mapped file's path
// (without a trailing " (deleted)") when the line is a readable, executable,
// private mapping of a file whose address range holds address.
bool zelMatchMapLine(const char* line, uint64_t address, CZelString& path);

// Remembers the library that holds this code; the argument is not used.
bool br_init_lib(int* error);
// Remembers the running program; on failure stores a BR_INIT_ERROR_*
// through error when it is not null.
bool br_init(int* error);
// Replaces the remembered path (null forgets it).
void br_set_exe(const char* path);

// The remembered path, or its directories; a copy of def (null for null)
// when nothing is remembered.
char* br_find_exe(const char* def);
char* br_find_exe_dir(const char* def);
char* br_find_prefix(const char* def);
char* br_find_bin_dir(const char* def);
char* br_find_sbin_dir(const char* def);
char* br_find_data_dir(const char* def);
char* br_find_locale_dir(const char* def);
char* br_find_lib_dir(const char* def);
char* br_find_libexec_dir(const char* def);
char* br_find_etc_dir(const char* def);

// dir and file joined with one '/' unless dir is empty or ends with '/'.
char* br_build_path(const char* dir, const char* file);
// a then b; null counts as empty.
char* br_strcat(const char* a, const char* b);
// The directory part of path: "." without '/', "/" for a file in the root,
// and no trailing run of '/'. Null for null.
char* br_dirname(const char* path);

#endif
