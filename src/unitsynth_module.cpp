// The plug-in's own translation unit; the TTSSYN_* entry points come from
// the unitsynth_core archive, linked in whole.
extern "C" const char unitsynth_build_id[] = "unitsynth " __DATE__;
