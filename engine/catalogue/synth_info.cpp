/*
 * Builds a synthesizer record from its name, null read as empty, and closes its key on
 * destruction.
 */
#include "catalogue/synth_info.h"

CSynthInfo::CSynthInfo(const char* name) : m_strSynthName(name ? name : "")
{
}

CSynthInfo::~CSynthInfo()
{
    m_key.Close();
}
