#ifndef ZEL_CATALOGUE_REPORT_H
#define ZEL_CATALOGUE_REPORT_H

// The catalogue's log lines about configuration mistakes: each names the
// key or file at fault and what is wrong with it, so that "no voice is
// installed" or a voice that does not load can be traced to its cause.

#include "config/zelkeyxml.h"
#include "logging/zellog.h"
#include "strings/zelstring.h"

// What (a "Voice Demo" or "Language Demo") names the ini file path in its
// "Info" value: an error line when the file does not exist, cannot be
// read, is empty or, once read, has no section [Info].
void zelReportInfoFile(CLogQVTDyn& log, const char* what, const CZelString& path, bool hasInfoSection);

// The library that the key's default value names (a language module or a
// synthesizer plug-in): an error line when it is not named or its file
// cannot serve.
void zelReportLibrary(CLogQVTDyn& log, const char* what, CZelKeyXml& key);

// A value the key lacks: an error line naming it, and a value of the key
// whose name is a near miss of it ("NlpEngin" for "NlpEngine").
void zelReportMissingValue(CLogQVTDyn& log, const char* what, CZelKeyXml& key, const char* name);

#endif
