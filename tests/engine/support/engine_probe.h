// The unit tests' view of a CEngine's members, which are private: each
// function returns a reference to the member of its name. Tests read and
// set them without the locks that guard them, only while no other thread
// uses the instance (or to look at a value that the instance no longer
// changes).
#ifndef ZEL_TEST_ENGINE_PROBE_H
#define ZEL_TEST_ENGINE_PROBE_H

#include "instance/engine.h"

#define ZEL_ENGINE_PROBE(member)                                                            \
    static auto& member(CEngine& engine) ZEL_NO_THREAD_SAFETY_ANALYSIS { return engine.member; } \
    static const auto& member(const CEngine& engine) ZEL_NO_THREAD_SAFETY_ANALYSIS { return engine.member; }

struct CEngineProbe {
    ZEL_ENGINE_PROBE(m_strVoiceName)
    ZEL_ENGINE_PROBE(m_dwOpenFlags)
    ZEL_ENGINE_PROBE(m_prepros)
    ZEL_ENGINE_PROBE(m_dwDevice)
    ZEL_ENGINE_PROBE(m_lpThreadEngine)
    ZEL_ENGINE_PROBE(m_lpThreadEvent)
    ZEL_ENGINE_PROBE(m_dwLastMsg)
    ZEL_ENGINE_PROBE(m_bOutputOn)
    ZEL_ENGINE_PROBE(m_lpDest)
    ZEL_ENGINE_PROBE(m_dwDestKind)
    ZEL_ENGINE_PROBE(m_wfx)
    ZEL_ENGINE_PROBE(m_texts)
    ZEL_ENGINE_PROBE(m_newBackend)
    ZEL_ENGINE_PROBE(m_dwTextSpeed)
    ZEL_ENGINE_PROBE(m_sentences)
    ZEL_ENGINE_PROBE(m_bResetting)
    ZEL_ENGINE_PROBE(m_dwSpeed)
    ZEL_ENGINE_PROBE(m_lpCallback)
    ZEL_ENGINE_PROBE(m_dwCallbackType)
    ZEL_ENGINE_PROBE(m_dwCbInstance)
    ZEL_ENGINE_PROBE(m_dwMsgMask)
    ZEL_ENGINE_PROBE(m_lpCodec)
    ZEL_ENGINE_PROBE(m_dwCodecType)
    ZEL_ENGINE_PROBE(m_voices)
    ZEL_ENGINE_PROBE(m_codecLock)
    ZEL_ENGINE_PROBE(m_turnLock)
    ZEL_ENGINE_PROBE(m_nTurnWanted)
    ZEL_ENGINE_PROBE(m_stateLock)
    ZEL_ENGINE_PROBE(m_synthesisBlock)

    // A step of the engine thread's, on the test's thread.
    static void ParsePhoneme(CEngine& engine, tagTTSPhoneme* phoneme)
    {
        CZelLockGuard turn(engine.m_turnLock);
        engine.ParsePhoneme(phoneme);
    }
};

#undef ZEL_ENGINE_PROBE

#endif
