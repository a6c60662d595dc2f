#ifndef ZEL_SYNTH_INFO_H
#define ZEL_SYNTH_INFO_H

// CSynthInfo: one installed synthesizer, the configuration key
// "Synthesizers\<name>", whose default value is the plug-in library path.

#include "config/zelkeyxml.h"
#include "strings/zelstring.h"

class CSynthInfo {
public:
    // The key is named by the catalogue.
    explicit CSynthInfo(const char* name);
    ~CSynthInfo();
    CSynthInfo(const CSynthInfo&) = delete;
    CSynthInfo& operator=(const CSynthInfo&) = delete;

    CZelString m_strSynthName;  // voices name it in "SynthEngine"
    CZelKeyXml m_key;
};

#endif
