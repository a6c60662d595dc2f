#ifndef ZEL_NLP_ABSTRACT_H
#define ZEL_NLP_ABSTRACT_H

// CNlpAbstract: the engine's interface to a language module, a shared
// library bound by name (see ttsnlp.h). A voice owns one; the engine hands
// it one text chunk at a time and takes back one phonetized sentence per
// Process call. CNlp is the implementation.

#include <zeltts/ttsnlp.h>
#include "system/zellibdyn.h"

class CSentence;
class CSpeechFontInfo;
class CText;

class CNlpAbstract : public CZelLibDyn {
public:
    using CZelLibDyn::Load;

    ~CNlpAbstract() override = default;

    void Unload() override = 0;
    // Binds and opens the module of the voice's language; false with a
    // nonzero GetLastError() on failure.
    virtual bool Load(CSpeechFontInfo* info) = 0;
    virtual bool IsValid() = 0;
    virtual int GetLastError() = 0;
    // Makes text the current chunk; the module's code of createText.
    virtual int InsertText(CText* text) = 0;
    // The next sentence of the current chunk, or null: 0 while the chunk
    // goes on, 3 when it is finished (with or without a last sentence),
    // -7 on failure.
    virtual int Process(CSentence** sentence) = 0;
    virtual void Reset() = 0;
    virtual int SetOption(structTTSNlpOptionEx& options) = 0;
    virtual int GetOption(structTTSNlpOptionEx& options) = 0;
    virtual void SetPitch(unsigned long pitch) = 0;
    virtual void SetPitchMin(unsigned long pitch) = 0;
    virtual void SetPitchMax(unsigned long pitch) = 0;
    virtual void SetSpeed(unsigned long speed) = 0;
    virtual unsigned long GetPitch() = 0;
    virtual unsigned long GetPitchMin() = 0;
    virtual unsigned long GetPitchMax() = 0;
    virtual unsigned long GetSpeed() = 0;
    virtual const char* GetPathName() = 0;
    virtual const char* GetLanguage() = 0;
    virtual unsigned long GetVersion() = 0;
};

#endif
