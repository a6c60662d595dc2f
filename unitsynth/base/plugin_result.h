#ifndef UNITSYNTH_PLUGIN_RESULT_H
#define UNITSYNTH_PLUGIN_RESULT_H

// Results of the plug-in's inner functions that answer a count, a place or
// a failure. What the driver answers the engine are the interface's own
// codes (TTSSYN_* of ttssyn.h).
enum PluginResult : int {
    // The call did nothing, as the C library's -1: a seek to a place that
    // does not exist, a position too large to tell, an entry that is not
    // in the registry. The decoder's stream callbacks must answer it so.
    PLUGIN_E_FAILED = -1,
};

#endif
