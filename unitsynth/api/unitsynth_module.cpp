// The plug-in's own translation unit; the TTSSYN_* entry points come from
// the unitsynth_core archive, linked in whole.
// The build id names the project's version, never a build date.
extern "C" const char unitsynth_build_id[] = "unitsynth " ZELTTS_VERSION_TEXT;
