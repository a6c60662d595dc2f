/*
 * Writes one error line per configuration mistake to the caller's log, each prefixed with the
 * caller's label for the voice, language or synthesizer at fault. File checks go through
 * zelConfigFileProblem, where an empty result means the file can serve; zelConfigPathNote's text
 * is appended after the problem.
 */
#include "catalogue/catalogue_report.h"

#include "config/zelconfigcheck.h"

namespace {

const unsigned long kLevel = 1;

} // namespace

void zelReportInfoFile(CLogQVTDyn& log, const char* what, const CZelString& path, bool hasInfoSection)
{
    CZelString problem = zelConfigFileProblem(path);
    // The file counts as good only when it has no problem and the section was found, so a readable
    // file without [Info] still gets a line.
    if (problem.IsEmpty() && hasInfoSection)
        return;
    if (problem.IsEmpty())
        problem = "has no section [Info] (is it encoded with zelini_encode?)";
    log.Error(kLevel, "%s: info file %s does not load: it %s%s", what,
              path.c_str(), problem.c_str(), zelConfigPathNote(path).c_str());
}

void zelReportLibrary(CLogQVTDyn& log, const char* what, CZelKeyXml& key)
{
    CZelString path;
    // A null value name reads the key's default value; when there is none, no file check is made.
    if (!key.QueryValue(nullptr, path)) {
        log.Error(kLevel, "%s: its key %s names no library (its default value, the attribute XMLDefault)", what,
                  key.GetName().c_str());
        return;
    }
    CZelString problem = zelConfigFileProblem(path);
    if (!problem.IsEmpty())
        log.Error(kLevel, "%s: its library %s %s%s", what, path.c_str(), problem.c_str(),
                  zelConfigPathNote(path).c_str());
}

void zelReportMissingValue(CLogQVTDyn& log, const char* what, CZelKeyXml& key, const char* name)
{
    // An empty near miss means no value name of the key resembles name, so the plain message is
    // used.
    CZelString near = key.NearValueName(name);
    if (near.IsEmpty())
        log.Error(kLevel, "%s: its key %s has no value %s", what, key.GetName().c_str(), name);
    else
        log.Error(kLevel, "%s: its key %s has no value %s, but a value %s: misspelt?", what, key.GetName().c_str(),
                  name, near.c_str());
}
