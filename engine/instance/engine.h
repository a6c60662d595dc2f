#ifndef ZEL_ENGINE_H
#define ZEL_ENGINE_H

// CEngine: one synthesis instance. ZelTTS_Open makes one for a handle and
// calls Init, which loads the main voice, sets the instance's defaults,
// creates the codec, loads an optional secondary voice and installs the
// text preprocessors. The instance owns its voices, preprocessors, codec,
// destination, worker threads and the texts and sentences in its queues;
// it borrows the handle's log and the catalogue's voice records.
//
// The class is spread over files by concern: engine.cpp (life, voices),
// engine_threads.cpp (worker threads, message loop), engine_speak.cpp
// (speaking, writing, playback control), engine_synth.cpp (synthesis step,
// pull reading), engine_events.cpp (destination events, user messages),
// engine_settings.cpp (settings, filter, callback), engine_dict.cpp
// (dictionaries, transcription), engine_phoneme.cpp (phoneme queries).
//
// Threads. Init runs on the application's thread under the library mutex;
// an instance whose threads have started is never destroyed under it: the
// destructor joins the event thread, whose callback may wait for it.
// m_mutex serialises Speak, Write, Reset, Pause and Resume; pull reading
// takes turns with the engine thread's messages (m_pullLock). The voice list
// has a lock of its own (m_voicesLock): voices are appended on the engine
// thread (or the pulling thread) and swapped to the head by the thread
// that delivers destination events, while settings read the main voice on
// the application's thread. Voices are only removed by the destructor, so
// a voice pointer stays valid for the instance's life. Members that the
// event-delivering and application threads share with the engine thread
// are atomic.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "codec/codec.h"
#include "instance/callback_gate.h"
#include "text/listsentence.h"
#include "output/out_abstract.h"
#include "output/out_backend.h"
#include "text/text_list.h"
#include <zeltts/ttsrecords.h>
#include "dsp/volume.h"
#include "strings/zellist.h"
#include "logging/zellog.h"
#include "threads/zelmsg.h"
#include "threads/zelmutex.h"
#include "threads/zelsignal.h"
#include "strings/zelstring.h"
#include <zeltts/zeltts.h>

class CEnumerator;
class CSpeechFont;
class CSpeechFontInfo;
class CText;
class CThreadEngine;
class CThreadEvent;
class CUserMsgFence;

// Kind of the output destination (m_dwDestKind).
enum Destination : uint32_t {
    DEST_NONE = 0,
    DEST_SOUNDCARD = 1,
    DEST_FILE = 3,
};

// Instance states (m_dwState).
enum : uint32_t {
    ENGINE_NEW = 0,
    ENGINE_READY = 1,
    ENGINE_SPEAKING = 3,
    ENGINE_PAUSED = 4,
};

// Messages of the engine thread.
enum : unsigned long {
    ENGMSG_QUIT = 0,
    ENGMSG_SPEAK = 2,
    ENGMSG_RESET = 3,
    ENGMSG_DESTSTOPPED = 4,
    ENGMSG_PAUSE = 5,
    ENGMSG_RESUME = 6,
    ENGMSG_SYNTHESIZE = 10,
    ENGMSG_FREESPACE = 11,
    // Speak and Write change the destination on the engine thread, where
    // no step is using it (wParam: Destination, lParam: DestRequest*).
    ENGMSG_SETDEST = 12,
};

// What the application has been told of the current output
// (m_dwOutputReport): START and END come once per output, in that order.
enum : uint32_t {
    OUTPUT_CLOSED = 0,
    OUTPUT_OPEN = 1,     // opened, START not yet sent
    OUTPUT_STARTED = 2,  // START sent, END not yet
};

// The wave format of a destination for a codec type and a sampling rate;
// bits is not used.
void fnComputeWavformat(tWAVEFORMATEX& wfx, unsigned long codecType, unsigned long rate, unsigned short bits);
// The destination's event callback; user is the CEngine.
ZelTtsError DestCbk(void* user, int event, unsigned long position, unsigned long param);
// Releases what a queued destination event refers to when it is dropped.
void DestDiscard(void* user, int event, unsigned long value);

class CEngine {
public:
    // The most samples one read step handles.
    static constexpr unsigned int m_bufSize = 4096;

    // catalogue: the voice catalogue to use; null for the library's.
    explicit CEngine(CEngineContainer* container, CEnumerator* catalogue = nullptr);
    ~CEngine();
    CEngine(const CEngine&) = delete;
    CEngine& operator=(const CEngine&) = delete;

    // --- Life and voices (engine.cpp) ------------------------------------
    // Loads the voice (a catalogue name) with the open flags: 0, -10, -7.
    int Init(const char* voice, unsigned long flags);
    // The instance's defaults: 0, or -22 without a main voice.
    int LoadDefSettings();
    // The loaded voice of a catalogue record, loading it on first use; the
    // main voice when it cannot be loaded (null only without voices).
    CSpeechFont* GetSpeechFont(CSpeechFontInfo* info);
    // Swaps a loaded voice to the head of the list; others change nothing.
    void SetMainVoice(CSpeechFont* voice);
    // The head of the voice list; null before Init loaded it.
    CSpeechFont* GetMainVoice() const;
    int GetNumVoices() const;
    // The catalogue name of the main voice; null without one.
    const char* GetMainVoiceName() const;
    // Installs the instance log (borrowed; null keeps the instance's own).
    void SetLog(CLogQVTDyn* log);
    CLogQVTDyn* GetLog() const { return m_lpLog; }
    bool IsInit() const { return m_bInit; }
    CEnumerator* GetCatalogue() const;
    // The catalogue given at construction; null when it is the library's.
    CEnumerator* GetOwnCatalogue() const { return m_lpCatalogue; }

    // --- Worker threads and message loop (engine_threads.cpp) -------------
    bool InitThreads();
    int OnThreadMsg(CZelMsg& msg);

    // --- Speaking, writing and playback control (engine_speak.cpp) --------
    int Speak(const char* text, unsigned long flags);
    int Write(const char* text, const char* file, unsigned long flags);
    int Reset();
    int Pause();
    int Resume();
    int SetDestination(Destination kind);
    int OnSpeak(CZelMsg& msg);
    int OnReset();
    int OnPause(CZelMsg& msg);
    int OnResume(CZelMsg& msg);
    int OnDestStopped(CZelMsg& msg);
    int OnDestFreeSpace(CZelMsg& msg);
    int OnSetDestination(CZelMsg& msg);
    int SelectNextStep();

    // --- Synthesis step and pull reading (engine_synth.cpp) ---------------
    int SubReadEx(void* buffer, unsigned int count, unsigned long* got, tagTTSPhoneme** phoneme,
                  tagTTSSentence** sentence);
    int ReadEx(void* buffer, unsigned int count, unsigned long* got, tagTTSPhoneme** phoneme,
               tagTTSSentence** sentence);
    int Read(void* buffer, unsigned int count, unsigned long* got);
    int Insert(const char* text, unsigned long flags);
    // A text with the main voice's reading mode (unless flags name one)
    // and silences; null when the text cannot be read.
    CText* CreateText(const char* text, unsigned long flags);
    bool PreprocessText();
    bool PhonetizeOneSentenceEx();
    void ParsePhoneme(tagTTSPhoneme* phoneme);
    int OnSynthesize(CZelMsg& msg);
    int OnInsertSentence(CZelMsg& msg);
    // The texts have ended: what the codec held back (the byte of an odd
    // last ADPCM sample) goes to buffer, its size to m_dwReadBytes, and the
    // codec starts the next text afresh; with a null buffer it is dropped.
    // The bits of those bytes that hold no sample.
    uint32_t FinishCodec(void* buffer);

    // --- Destination events and user messages (engine_events.cpp) ---------
    int OnDestEvent(int event, unsigned long position, unsigned long param);
    int SendUserMsg(unsigned long id, unsigned long wParam, unsigned long lParam);
    int SendAndWaitUserMsg(unsigned long id, unsigned long wParam, unsigned long lParam);
    int OnSendUserMsg(unsigned long id, unsigned long wParam, unsigned long lParam);

    // --- Settings, filter and callback (engine_settings.cpp) --------------
    // Settings come from application threads (the callback's too) while
    // the engine thread synthesises; they are serialised among themselves.
    // The main voice's members change under its LockSettings(). The codec
    // is replaced, and its volume set, under LockCodec(): whoever uses
    // m_lpCodec outside these operations (the read step, "vol=" tags)
    // holds LockCodec() from before it touches m_lpCodec until it has
    // copied the codec's output, and never calls SetSettings meanwhile.
    // The device, the volume, the silences and the reading mode change
    // under m_mutex as well (speaking and writing read them under it), so
    // SetSettings and GetSettings are never called with m_mutex held.
    int SetSettings(ZelTtsParam param, unsigned long value);
    int GetSettings(ZelTtsParam param, unsigned long* value);
    int SetFilter(bool enable, const char* preset);
    // Switches the main voice's equalizer off, keeping its gains.
    void FilterOff();
    int GetFilter(bool& on, CZelString& preset);
    // The callback and its type change together; read the pair with
    // GetCallback (m_lpCallback alone tells whether one is set). A change
    // of the pair, of the instance value or of the mask returns once no
    // call of the callback with the old values runs (callback_gate.h).
    int SetCallback(void* callback, unsigned long type);
    int GetCallback(void** callback, unsigned long* type);
    std::unique_lock<std::mutex> LockCodec() { return std::unique_lock<std::mutex>(m_codecLock); }
    // The codec object stays while an output (the sound card, a file) or
    // a ZelTTS_ReadBuffer call encodes with it, whose format or room was
    // fixed when it began: a codec set meanwhile takes its place once the
    // last holder has released it. Not with LockCodec() held. HoldCodec
    // answers the type of the codec held.
    CodecType HoldCodec();
    void ReleaseCodec();

    // --- Dictionaries and transcription of the main voice (engine_dict.cpp)
    // The language module's codes pass through; -10 without a main voice.
    int DictLoad(void** dict, const char* file);
    int DictGetNumLoaded();
    int DictGetMaxNum();
    int DictEnum(void** dict, unsigned long index);
    int DictIsModified(void* dict);
    int DictUnload(void* dict);
    int DictUnloadAll();
    int DictEnable(void* dict);
    int DictDisable(void* dict);
    int DictSave(void* dict, const char* file);
    int DictSaveAll();
    int DictAddWord(void* dict, const char* word, const char* transcription, ZelTtsWordType type);
    int DictRemoveWord(void* dict, const char* word);
    int DictGetWordTrans(void* dict, const char* word, char* transcription, unsigned long* len,
                         ZelTtsWordType* type);
    int DictGetNumEntries(void* dict);
    int DictGetEntry(void* dict, unsigned long index, char* entry, unsigned long* len);
    int DictGetInfo(void* dict, tagDictInfo* info);
    int DictGetInfoFromFile(const char* file, tagDictInfo* info);
    int DictSetInfo(void* dict, tagDictInfo info);
    int DictSetPassword(void* dict, const char* first, const char* second);
    // list selects ("user", "global", else both) and receives the list of
    // *len bytes: 0; 1 (and *len = the size needed) when it is too small;
    // -10 for a null len. A null list only asks for the size.
    int DictGetDefList(char* list, unsigned long* len);
    int DictSetDefList(const char* list);
    // The word's transcript, valid until the next call; null for no word
    // or while the instance speaks.
    const char* PhonetizeWord(const char* word);
    int PhonetizeWordInExtSampaSet(const char* word, char* out, unsigned long* len, unsigned long flags);
    int IsTarselEnable();
    int PhonetizeWordInTarselSet(const char* word, char* out, unsigned long* len, unsigned long flags);
    int ConvertSampaToTarsel(const char* in, char* out, unsigned long* len);
    int ConvertTarselToSampa(const char* in, char* out, unsigned long* len);

    // --- Phoneme queries against the main voice's language (engine_phoneme.cpp)
    int GetPhonemeInfo(tagTTSPhoneme* phoneme, unsigned long* duration);
    int GetMouthInfo(tagTTSPhoneme* phoneme, ZELTTSMOUTH* mouth);
    int GetVisemeInfo(tagTTSPhoneme* phoneme, unsigned long* viseme);

private:
    // Stops and deletes the worker threads; the destructor's first step
    // (engine_threads.cpp).
    void EndThreads();
    // A new voice for the record, loaded with the open flags; null (logged
    // and destroyed) when it does not load.
    CSpeechFont* LoadVoice(CSpeechFontInfo* info);
    // Appends a loaded voice to the list.
    void AddVoice(CSpeechFont* voice);
    // Speak and Write: the text for the engine thread, with a completion
    // to wait on unless async (engine_speak.cpp).
    int QueueText(const char* text, unsigned long flags, Destination kind, const char* file, const char* name);
    // Pull reading while the engine thread has work: refused (logged).
    bool IsPullRefused();
    // One step of ReadEx, taking its turn with the engine thread; bytes:
    // what it wrote into buffer. held: the codec the caller's room is
    // for; the step is refused once an output has replaced it.
    int PullStep(void* buffer, unsigned int count, unsigned long* got, tagTTSPhoneme** phoneme,
                 tagTTSSentence** sentence, uint32_t& bytes, const CodecType* held = nullptr);
    // The voice and speed of a preprocessed chunk.
    void ChooseVoice(CText* t);
    // Completes m_doneAtStop.
    void CompleteAtStop();
    // CSpeechFont::Reset on every voice.
    void ResetVoices();
    // A new text starts: what rates in the texts before set is forgotten,
    // so it starts at the instance's own speed.
    void BeginText();
    // Queues a position event for the current sentence's output.
    void AddDestEvents(CSentence* sentence, tagTTSPhoneme* phoneme);
    // ZELTTSMSG_START and ZELTTSMSG_END, once per output each
    // (engine_events.cpp).
    void ReportStart();
    void ReportEnd();
    // Closes the destination; when that fails (and so reports nothing),
    // the output still ends for the application (engine_speak.cpp).
    void CloseOutput();
    // The secondary voice named by the main voice's "Secondary".
    void LoadSecondaryVoice(CSpeechFontInfo* mainInfo);
    // "Vce", then the main voice's "Textpro".
    void AddPreprocessors(CSpeechFontInfo* mainInfo);
    void AddPrepro(const char* description);
    // Replaces the codec by one of m_dwCodecType when its type differs,
    // with the volume ratio; m_codecLock held. 0, or -10 when it cannot be
    // made (16-bit PCM then).
    int MatchCodecLocked(unsigned long ratio);
    // The main voice's volume ratio, 100 without one.
    unsigned long MainVolumeRatio();
    // The output's hold of the codec, from its start until it closes
    // (engine_speak.cpp).
    void HoldOutputCodec();
    void ReleaseOutputCodec();

public:
    // Members, in the order of the instance's data model. Owned unless
    // noted.
    CEngineContainer* m_lpContainer;         // the handle; not owned
    uint32_t m_dwLastMsg;                    // last engine-thread message handled
    uint32_t m_dwCurMsg;                     // message being handled
    bool m_bInit;                            // Init succeeded
    int m_nNlpError;                         // last code of the language step
    std::atomic<bool> m_bResetting;          // a reset is running
    bool m_bOutputOn;                        // samples are delivered ("out=" tags)
    CThreadEngine* m_lpThreadEngine;         // null until the first Speak or Write
    std::atomic<bool> m_bEngineThread{false};  // m_lpThreadEngine is set
    CThreadEvent* m_lpThreadEvent;
    // Shared with synchronous callers waiting for their last messages.
    std::shared_ptr<CUserMsgFence> m_lpFence;
    CZelSignal m_startSignal;                // a worker thread has started
    CZelMutex m_mutex;                       // Speak, Write, Reset, Pause, Resume
    CZelString m_strVoiceName;               // as given to Init
    CVolume m_volume;                        // built with the instance, not used
    COutAbstract* m_lpDest;                  // current output destination
    Destination m_dwDestKind;
    tWAVEFORMATEX m_wfx;                     // of the current destination
    std::atomic<uint32_t> m_dwState;         // ENGINE_*
    CListText m_texts;
    CListSentence m_sentences;
    std::atomic<void*> m_lpCallback;         // the application's callback
    std::atomic<uint32_t> m_dwCallbackType;  // ZELTTS_CB_*
    std::atomic<unsigned long> m_dwCbInstance;  // handed to the callback
    CZelListPointer m_voices;                // CSpeechFont*; head: the main voice
    CZelListPointer m_prepros;               // CTextPrepro*, in running order
    Codec* m_lpCodec;
    short m_samples[m_bufSize];              // the read step's samples
    std::atomic<uint32_t> m_dwMsgMask;       // ZELTTS_MSGMASK_*
    CodecType m_dwCodecType;
    uint32_t m_dwDevice;                     // sound-card device number
    uint32_t m_dwOpenFlags;                  // given to every voice loaded
    // Speed for the texts to come, set by the application: 0 the voice's;
    // 0xFFFFFFFF 100; else percent.
    std::atomic<uint32_t> m_dwSpeed;
    CLogQVTDyn* m_lpLog;                     // the instance log; borrowed

    // Engine thread (or pulling thread) only.
    // Makes the sound card's audio backend; empty: PortAudio.
    std::function<COutBackend*()> m_newBackend;
    bool m_bEofSent = false;                 // the destination was told the end
    // OUTPUT_*: the destination reports its open, start and close on the
    // engine thread.
    uint32_t m_dwOutputReport = OUTPUT_CLOSED;
    // Completions of texts that ended without a last sentence to carry
    // them: they fire when the output has played out (or at a reset).
    std::vector<CZelCompletionPtr> m_doneAtStop;
    uint32_t m_dwReadBytes = 0;              // bytes the last read step delivered
    // HoldOutputCodec: an output has been set up and not yet ended (also
    // read by pull reading, under m_pullLock).
    bool m_bOutputHoldsCodec = false;
    // Speed the rates of the current text's phonemes set for its chunks
    // still to come, percent; 0 while none did (m_dwSpeed holds).
    uint32_t m_dwTextSpeed = 0;

private:
    mutable std::mutex m_voicesLock;         // the structure of m_voices
    std::mutex m_settingsCallLock;           // one settings operation at a time
    std::mutex m_codecLock;                  // m_lpCodec, m_dwCodecType and the codec's volume
    uint32_t m_dwCodecHolds = 0;             // HoldCodec less ReleaseCodec; under m_codecLock
    // The texts, sentences and voices' synthesis: a pull step (and the
    // insertion of a pull text), a message of the engine thread, and a
    // reset without that thread take turns, so that a Reset or a Speak
    // on another thread finds no read step halfway. Never held while
    // waiting for another thread.
    std::mutex m_pullLock;
    CCallbackGate m_callbackGate;            // changes of the callback, its instance value and the mask
    CEnumerator* m_lpCatalogue;              // null: the library's
    CLogQVTDyn m_ownLog;                     // m_lpLog until SetLog
};

#endif
