#ifndef ZEL_ENGINE_H
#define ZEL_ENGINE_H

// CEngine: one synthesis instance. ZelTTS_Open makes one for a handle and
// calls Init, which loads the main voice, sets the instance's defaults,
// creates the codec, loads an optional secondary voice and installs the
// text preprocessors. The instance owns its voices, preprocessors, codec,
// destination, worker threads and the texts and sentences in its queues;
// it borrows the handle's log, and holds a reference on the voice
// catalogue it was given, whose voice records it reads.
//
// The class is spread over files by concern: engine.cpp (life, voices),
// engine_threads.cpp (worker threads, message loop), engine_speak.cpp
// (requests, playback control, the output's end), engine_synth.cpp
// (synthesis step, pull reading), engine_events.cpp (destination events,
// user messages), engine_settings.cpp (settings, filter, callback),
// engine_dict.cpp (dictionaries, transcription), engine_phoneme.cpp
// (phoneme queries).
//
// Requests. Every ZelTTS_Speak or ZelTTS_Write that answers 0 is a
// request, and every request goes through three states, each change made
// with the engine's turn (m_turnLock):
//   queued   OnSpeak took it: its output is open (the file created with
//            its header, or the sound card's stream) and its text queued.
//            The caller takes it with the turn itself (TakeRequest), so
//            an asynchronous call returns once its request is taken,
//            without waiting for the engine thread; a new sound-card
//            output is opened by the engine thread while the caller
//            waits. The caller holds m_mutex throughout, so no Reset,
//            Open or Close can come between the call and the queue. A
//            request whose output cannot open is refused with a code and
//            sends nothing.
//   started  START has been sent for its output (ReportStart), when the
//            output's first samples go out, or before it was taken.
//   ended    END has been sent, with the output's result code in lParam
//            (EndOutput). Every way an output ends goes through
//            EndOutput: played or written out, ZelTTS_Reset, ZelTTS_Close
//            and ZelTTS_Open (both reset the instance before they end its
//            threads), a write that fails (full disk, sound card that
//            stops), a close that fails, a device given up. EndOutput
//            sends START first when the output never started, then END,
//            then completes every request of the output with the code.
// A sound card's output has played out when its device has played it
// (the card drains its stream on a thread of its own and reports the end
// then); meanwhile the engine thread goes on, so a text queued during the
// play-out joins the output, and a Write is refused at once.
//
// Stopping. Close and Open stop an instance (Shutdown) before it is
// deleted: from then on no request is taken (a Speak or Write caught
// before its request was queued answers E_ZELTTS_INVALIDARG), the output
// is reset, and the threads end. The handle keeps the instance alive while
// a call uses it (engine_container.h).
//
// Devices. A sound card may stall and a file's write may block. The engine
// thread waits for them as long as they take, until a reset, close or open
// raises m_nStopWanted (before it takes m_mutex, which the waiting engine
// thread may keep a caller holding): the destination then gives up within
// COutGiveUp::GIVE_UP, the output ends with E_ZELTTS_FAILED (card) or
// E_ZELTTS_FILEERROR (file), and a card whose device still holds a call
// is let go (GiveUpDestination) and freed by its device thread once the
// call has returned.
//
// Locks of an instance, in the order they may be taken (a thread that
// holds one takes only those after it):
//   1. m_mutex (CZelMutex): Speak, Write, Reset, Pause and Resume on the
//      application's threads (and the callback's), held while a request
//      is taken or the reset made. The engine, event and audio threads
//      never take it but in the callback's calls.
//   2. m_turnLock: the engine's turn. The engine thread holds it for each
//      message it handles (a synthesis message for a block of steps, which
//      ends at the first step after which a message waits or another
//      thread asks for the turn, CTurnFromOutside), a pull-reading step for
//      the step, a request being taken for the taking, a reset without an
//      engine thread for the reset. It guards everything the synthesis
//      works on: texts, destination, the output's state and its requests.
//      The audio threads never take it, the event thread only in the
//      callback's calls; the engine thread never waits for either while
//      it holds the turn.
//   3. m_settingsCallLock: one settings operation at a time.
//   4. m_codecLock: the codec; under it only the main voice's volume ratio
//      is read (m_voicesLock, then the voice's settings lock).
//   5. The leaf locks, under which no thread waits for another and no
//      lock of this list is taken: m_callbackGate's lock,
//      m_voicesLock, m_stateLock, a voice's settings lock (CSpeechFont),
//      the user-message fence's lock, the logs kept (CInstanceLog); and
//      the queues' own locks (message threads, sentence queue, the
//      destination's events and state, its device thread's calls).
// No thread waits for another while it holds a lock that the other may
// take: the holder of m_mutex waits only for the engine thread and its
// turn, the engine thread (holding m_turnLock) only for the sound card's
// device thread (a stream that starts, stops or closes) or a file's
// write, and only until a stop is asked for (m_nStopWanted, raised before
// m_mutex is taken) and COutGiveUp says so; the device and audio threads take only leaf locks. No event thread
// waits for another instance's event thread: a change of the callback,
// its instance value or the mask made on any event thread does not wait
// (callback_gate.h). Members shared between threads name their lock
// (ZEL_GUARDED_BY), or are atomic; the others are set by Init before the
// instance is handed out, or belong to one thread, as noted.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "codec/codec.h"
#include "instance/callback_gate.h"
#include "instance/held_events.h"
#include "instance/instance_log.h"
#include "text/listsentence.h"
#include "output/out_abstract.h"
#include "output/out_backend.h"
#include "text/text_list.h"
#include <zeltts/ttsrecords.h>
#include "dsp/volume.h"
#include "strings/zellist.h"
#include "logging/zellog.h"
#include "threads/zelcompletion.h"
#include "threads/zellock.h"
#include "threads/zelmsg.h"
#include "threads/zelmutex.h"
#include "threads/zelsignal.h"
#include "strings/zelstring.h"
#include <zeltts/zeltts.h>

class CEnumerator;
class CSpeechFont;
class CSpeechFontInfo;
class CText;
class CInstanceThread;
class CUserMsgFence;
struct SpeakRequest;

// Kind of the output destination (m_dwDestKind).
enum Destination : uint32_t {
    DEST_NONE = 0,
    DEST_SOUNDCARD = 1,
    DEST_FILE = 3,
};

// Instance states (m_dwState), as the application's calls see them:
// speaking from the moment a request is taken until its output's END.
enum : uint32_t {
    ENGINE_NEW = 0,
    ENGINE_READY = 1,
    ENGINE_SPEAKING = 3,
    ENGINE_PAUSED = 4,
};

// Messages of the engine thread.
enum : unsigned long {
    ENGMSG_QUIT = 0,
    ENGMSG_SPEAK = 2,        // sent; lParam: SpeakRequest*
    ENGMSG_RESET = 3,        // sent to the head
    ENGMSG_DESTSTOPPED = 4,  // wParam: the output failed
    ENGMSG_PAUSE = 5,
    ENGMSG_RESUME = 6,
    ENGMSG_SYNTHESIZE = 10,
    ENGMSG_FREESPACE = 11,
};

// What the application has been told of the current output
// (m_dwOutputReport): START and END come once per output, in that order.
enum : uint32_t {
    OUTPUT_CLOSED = 0,
    OUTPUT_OPEN = 1,     // opened, START not yet sent
    OUTPUT_STARTED = 2,  // START sent, END not yet
};

// The destination's event callback; user is the CEngine.
ZelTtsError DestCbk(void* user, int event, unsigned long position, unsigned long param);
// Releases what a queued destination event refers to when it is dropped.
void DestDiscard(void* user, int event, unsigned long value);
// Whether phoneme is a phoneme record of this build (its size word).
bool IsValidPho(const tagTTSPhoneme* phoneme);

// One accepted request as its caller and the engine thread share it.
struct CRequest {
    // Its text has been output (a synchronous ZelTTS_Speak waits for it);
    // held by the text too.
    CZelCompletionPtr done;
    // END has been sent; the result is END's code.
    CZelCompletionPtr ended;
};

class CEngine {
public:
    // The most samples one read step handles.
    static constexpr unsigned int m_bufSize = 4096;

    // catalogue: the voice catalogue the instance reads, on which it holds
    // a reference until it is destroyed; null for none (no voice opens).
    explicit CEngine(CEngineContainer* container, CEnumerator* catalogue);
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
    // Copies the catalogue's description of the main voice: 0, or -10.
    int GetMainVoiceInfo(ZELTTSINFO& info) const;
    // Installs the instance log, also while the instance's threads run:
    // the logs replaced stay alive until the instance ends (instance_log.h).
    // Null: the instance's own log.
    void SetLog(std::shared_ptr<CLogQVTDyn> log);
    // The same for a log its caller keeps alive as long as the instance.
    void SetLog(CLogQVTDyn* log);
    CLogQVTDyn* GetLog() const { return m_lpLog; }
    bool IsInit() const { return m_bInit; }
    CEngineContainer* GetContainer() const { return m_lpContainer; }
    // Stops the instance for good: no request is taken from here on, the
    // output is reset (its END delivered) and the threads end. Returns
    // within a bound against a device that stalls. Idempotent; the
    // destructor's first step.
    void Shutdown();
    CEnumerator* GetCatalogue() const { return m_lpCatalogue; }
    // ENGINE_* as the application's calls see it.
    uint32_t GetState() const;

    // --- Requests and playback control (engine_speak.cpp) ----------------
    int Speak(const char* text, unsigned long flags);
    int Write(const char* text, const char* file, unsigned long flags);
    int Reset();
    int Pause();
    int Resume();

    // --- Pull reading (engine_synth.cpp) ----------------------------------
    int ReadEx(void* buffer, unsigned int count, unsigned long* got, tagTTSPhoneme** phoneme,
               tagTTSSentence** sentence);
    int Read(void* buffer, unsigned int count, unsigned long* got);
    int Insert(const char* text, unsigned long flags);

    // --- Settings, filter and callback (engine_settings.cpp) --------------
    // Settings come from application threads (the callback's too) while
    // the engine thread synthesises; they are serialised among themselves.
    // The main voice's settings change under its own lock. The codec
    // is replaced, and its volume set, under m_codecLock: whoever uses
    // m_lpCodec outside these operations (the read step, "vol=" tags)
    // holds it from before it touches m_lpCodec until it has copied the
    // codec's output. The device changes under m_mutex, under which a
    // request reads it.
    int SetSettings(ZelTtsParam param, unsigned long value);
    int GetSettings(ZelTtsParam param, unsigned long* value);
    int SetFilter(bool enable, const char* preset);
    // Switches the main voice's equalizer off, keeping its gains.
    void FilterOff();
    int GetFilter(bool& on, CZelString& preset);
    // The callback and its type change together; read the pair with
    // GetCallback (m_lpCallback alone tells whether one is set). A change
    // of the pair, of the instance value or of the mask returns once no
    // call of the callback with the old values runs, unless it is made on
    // an event thread (callback_gate.h).
    int SetCallback(void* callback, unsigned long type);
    int GetCallback(void** callback, unsigned long* type);
    // The codec object stays while an output (the sound card, a file) or
    // a ZelTTS_ReadBuffer call encodes with it, whose format or room was
    // fixed when it began: a codec set meanwhile takes its place once the
    // last holder has released it. HoldCodec answers the type of the codec
    // held.
    CodecType HoldCodec() ZEL_EXCLUDES(m_codecLock);
    void ReleaseCodec() ZEL_EXCLUDES(m_codecLock);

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

    // --- Called by the worker threads and the destination -----------------
    // The engine thread's dispatcher (engine_threads.cpp).
    int OnThreadMsg(CZelMsg& msg) ZEL_EXCLUDES(m_turnLock);
    // The event thread's: calls the application's callback.
    int OnSendUserMsg(unsigned long id, unsigned long wParam, unsigned long lParam);
    // What the destination reports, on the engine thread or the audio
    // thread (engine_events.cpp).
    int OnDestEvent(int event, unsigned long position, unsigned long param);

private:
    friend struct CEngineProbe;  // the unit tests' view of the members

    // The engine's turn as a thread other than the engine thread takes it
    // (pull reading): the engine thread, which would take the lock again
    // at once (it is not fair), gives way at its next step.
    class ZEL_SCOPED_CAPABILITY CTurnFromOutside {
    public:
        explicit CTurnFromOutside(CEngine& engine) ZEL_ACQUIRE(engine.m_turnLock) : m_engine(engine)
        {
            m_engine.m_nTurnWanted.fetch_add(1, std::memory_order_relaxed);
            m_engine.m_turnLock.Lock();
            m_engine.m_nTurnWanted.fetch_sub(1, std::memory_order_relaxed);
            m_engine.SyncTextsLog();
        }
        ~CTurnFromOutside() ZEL_RELEASE() { m_engine.m_turnLock.Unlock(); }
        CTurnFromOutside(const CTurnFromOutside&) = delete;
        CTurnFromOutside& operator=(const CTurnFromOutside&) = delete;

    private:
        CEngine& m_engine;
    };

    // --- Worker threads (engine_threads.cpp) -------------------------------
    bool InitThreads() ZEL_REQUIRES(m_mutex);
    // Stops the output and ends the worker threads (Shutdown). The last
    // messages of the output, END included, reach the callback before it
    // returns.
    void EndThreads();
    CInstanceThread* EngineThread() const { return m_lpThreadEngine.load(); }
    // The text queue writes to a log of its own made from the instance's;
    // made again, on the thread that has the turn, when the instance's log
    // changed.
    void SyncTextsLog() ZEL_REQUIRES(m_turnLock);

    // --- Life (engine.cpp) -------------------------------------------------
    // A new voice for the record, loaded with the open flags; null (logged
    // and destroyed) when it does not load.
    CSpeechFont* LoadVoice(CSpeechFontInfo* info);
    // Appends a loaded voice to the list.
    void AddVoice(CSpeechFont* voice);
    // The secondary voice named by the main voice's "Secondary".
    void LoadSecondaryVoice(CSpeechFontInfo* mainInfo);
    // "Vce", then the main voice's "Textpro".
    void AddPreprocessors(CSpeechFontInfo* mainInfo);
    void AddPrepro(const char* description);

    // --- Requests and the output (engine_speak.cpp) ------------------------
    // Speak and Write: the request for the engine thread; waits for its
    // end unless async.
    int QueueText(const char* text, unsigned long flags, Destination kind, const char* file, const char* name)
        ZEL_EXCLUDES(m_mutex, m_turnLock);
    // Takes the request (OnSpeak) on the calling thread with the engine's
    // turn, so that the call returns once it is taken; a request for a new
    // sound-card output goes to the engine thread, which starts the
    // device's threads (they inherit its blocked signals). The result of
    // OnSpeak; -1 when the engine thread has ended.
    int TakeRequest(SpeakRequest& request) ZEL_REQUIRES(m_mutex) ZEL_EXCLUDES(m_turnLock);
    bool NeedsNewCardOutput(const SpeakRequest& request) const ZEL_REQUIRES(m_turnLock);
    // ENGMSG_SPEAK, or a caller's turn: takes the request into an open
    // output, or refuses it.
    int OnSpeak(SpeakRequest& request) ZEL_REQUIRES(m_turnLock);
    // The destination for a request of kind: the current one, or a new one
    // (made with the request's device, file name and format).
    int SetDestination(Destination kind, const SpeakRequest& request) ZEL_REQUIRES(m_turnLock);
    // Drops what is queued and ends the output with code (0: on request).
    int OnReset(int code = E_ZELTTS_NOERROR) ZEL_REQUIRES(m_turnLock);
    int OnPause() ZEL_REQUIRES(m_turnLock);
    int OnResume() ZEL_REQUIRES(m_turnLock);
    int OnDestStopped(CZelMsg& msg) ZEL_REQUIRES(m_turnLock);
    int OnDestFreeSpace() ZEL_REQUIRES(m_turnLock);
    // Closes the destination, then ends the output (EndOutput) also when
    // the close fails and so reports nothing.
    void CloseOutput(int code) ZEL_REQUIRES(m_turnLock);
    // The destination's device did not answer (OUT_E_STALLED): the
    // destination is let go, and freed once its device returns. The
    // output's failure code.
    int GiveUpDestination() ZEL_REQUIRES(m_turnLock);
    // The one place where requests end: START if the output never started,
    // END with code, every request of the output completed with code, and
    // the instance ready for the next output.
    void EndOutput(int code) ZEL_REQUIRES(m_turnLock);
    // CSpeechFont::Reset on every voice.
    void ResetVoices();
    // A new text starts: what rates and "vol=" tags in the texts before set
    // is forgotten, so it starts at the instance's own speed and volume.
    void BeginText() ZEL_REQUIRES(m_turnLock);
    // The output's hold of the codec, from its start until it closes: the
    // card's 16-bit PCM (card true), or for a file the codec set, unless
    // a pull read holds another. Chosen and held in one step, so that a
    // codec set meanwhile follows the output instead of changing what it
    // was set up for. Returns the codec's type.
    CodecType HoldOutputCodec(bool card) ZEL_REQUIRES(m_turnLock) ZEL_EXCLUDES(m_codecLock);
    void ReleaseOutputCodec() ZEL_REQUIRES(m_turnLock);
    // The state changes of the application's view (m_stateLock).
    void SetState(uint32_t state) ZEL_EXCLUDES(m_stateLock);
    // Whether the engine thread should hold synthesis back (a pause).
    bool IsPauseWanted() const ZEL_EXCLUDES(m_stateLock);

    // --- Synthesis (engine_synth.cpp) --------------------------------------
    int SubReadEx(void* buffer, unsigned int count, unsigned long* got, tagTTSPhoneme** phoneme,
                  tagTTSSentence** sentence) ZEL_REQUIRES(m_turnLock);
    // Pull reading while the engine thread has work: refused (logged).
    bool IsPullRefused() ZEL_REQUIRES(m_turnLock);
    // One step of ReadEx, taking its turn with the engine thread; bytes:
    // what it wrote into buffer. held: the codec the caller's room is
    // for; the step is refused once an output has replaced it.
    int PullStep(void* buffer, unsigned int count, unsigned long* got, tagTTSPhoneme** phoneme,
                 tagTTSSentence** sentence, uint32_t& bytes, const CodecType* held = nullptr)
        ZEL_EXCLUDES(m_turnLock);
    // A text with the main voice's reading mode (unless flags name one)
    // and silences; null when the text cannot be read.
    CText* CreateText(const char* text, unsigned long flags);
    bool PreprocessText() ZEL_REQUIRES(m_turnLock);
    bool PhonetizeOneSentenceEx() ZEL_REQUIRES(m_turnLock);
    void ParsePhoneme(tagTTSPhoneme* phoneme) ZEL_REQUIRES(m_turnLock);
    // The voice and speed of a preprocessed chunk.
    void ChooseVoice(CText* t) ZEL_REQUIRES(m_turnLock);
    // The read step's event of sentence s (phoneme null: s begins): handed
    // out now, or held back while this sentence's samples are heard later
    // than the voice hands its events out (CHeldEvents); true when held.
    bool PassOrHold(CSentence* s, tagTTSPhoneme** phoneme, tagTTSSentence** sentence) ZEL_REQUIRES(m_turnLock);
    // Hands out the first held event when it is due (or whenever); false
    // when none is.
    bool TakeHeldEvent(tagTTSPhoneme** phoneme, tagTTSSentence** sentence, bool whenever)
        ZEL_REQUIRES(m_turnLock);
    CHeldEvents m_heldEvents ZEL_GUARDED_BY(m_turnLock);
    // How much later than the voice hands them out the events of the
    // sentence being read are heard: the samples it carried over.
    unsigned long m_dwEventDelay ZEL_GUARDED_BY(m_turnLock) = 0;
    // The sentence whose event the last read step handed out.
    CSentence* m_lpStepSentence ZEL_GUARDED_BY(m_turnLock) = nullptr;
    // ENGMSG_SYNTHESIZE: a block of synthesis steps, until the output is
    // made, paused or waits for room, other work waits (a message of the
    // engine thread, a thread that wants the turn) or the block's time is
    // up; then the next block is queued.
    int OnSynthesize() ZEL_REQUIRES(m_turnLock);
    // One step: the next samples (at most one phoneme's) to the destination
    // with their events, or the next sentence begun, or the output's end
    // told. False when no step may follow at once.
    bool SynthesisStep() ZEL_REQUIRES(m_turnLock);
    // Queues ENGMSG_SYNTHESIZE unless one is queued.
    void QueueSynthesis() ZEL_REQUIRES(m_turnLock);
    bool IsOtherWorkWaiting() const ZEL_REQUIRES(m_turnLock);
    // A write to the destination failed: the output ends with the code of
    // its kind.
    void FailOutput() ZEL_REQUIRES(m_turnLock);
    // The texts have ended: what the codec held back (the byte of an odd
    // last ADPCM sample) goes to buffer, its size to m_dwReadBytes, and the
    // codec starts the next text afresh; with a null buffer it is dropped.
    // The bits of those bytes that hold no sample.
    uint32_t FinishCodec(void* buffer) ZEL_REQUIRES(m_turnLock);

    // --- Destination events and user messages (engine_events.cpp) ----------
    // Queues a position event for the current sentence's output.
    void AddDestEvents(CSentence* sentence, tagTTSPhoneme* phoneme) ZEL_REQUIRES(m_turnLock);
    // ZELTTSMSG_START once per output (engine_events.cpp).
    void ReportStart() ZEL_REQUIRES(m_turnLock);
    // Before an event of the output reaches the application: START, when
    // the output has not reported it yet.
    void StartBeforeEvents();
    int SendUserMsg(unsigned long id, unsigned long wParam, unsigned long lParam);

    // --- Codec (engine_settings.cpp) ----------------------------------------
    // Replaces the codec by one of m_dwCodecType when its type differs,
    // with the main voice's volume ratio. 0, or -10 when it cannot be made
    // (16-bit PCM then).
    int MatchCodecLocked() ZEL_REQUIRES(m_codecLock);
    // The sound card's codec: 16-bit PCM.
    void UsePcmCodecLocked() ZEL_REQUIRES(m_codecLock);
    // The main voice's volume ratio, 100 without one. Read under
    // m_codecLock, which a volume setting takes to give the codec the
    // ratio it has just set: a codec made meanwhile has either the new
    // ratio or the setting's, never one read before the setting.
    unsigned long MainVolumeRatio() ZEL_REQUIRES(m_codecLock);

    // Set by the constructor and Init, before the instance is handed out.
    CEngineContainer* m_lpContainer;         // the handle; not owned
    bool m_bInit;                            // Init succeeded
    CZelString m_strVoiceName;               // as given to Init
    uint32_t m_dwOpenFlags;                  // given to every voice loaded
    CZelListPointer m_prepros;               // CTextPrepro*, in running order
    CEnumerator* m_lpCatalogue;              // a reference held; may be null
    CVolume m_volume;                        // built with the instance, not used
    CLogQVTDyn m_ownLog;                     // m_lpLog until SetLog
    CInstanceLog m_lpLog;                    // the instance log, as every thread reads it
    // Shared with synchronous callers waiting for their last messages.
    const std::shared_ptr<CUserMsgFence> m_lpFence;
    // How long one synthesis message makes audio at the most before it lets
    // the engine's turn go (it leaves earlier when other work waits).
    std::chrono::microseconds m_synthesisBlock;

    // The application's calls (lock 1).
    CZelMutex m_mutex;
    uint32_t m_dwDevice ZEL_GUARDED_BY(m_mutex);  // sound-card device number
    // Shutdown has begun: no request is taken. Set under m_mutex.
    std::atomic<bool> m_bStopping{false};
    // Resets, closes and opens under way: the destination's waits for its
    // device give up (out_give_up.h). Raised before m_mutex is taken.
    std::atomic<int> m_nStopWanted{0};

    // The worker threads: started once under m_mutex, ended by the
    // destructor; read by every thread meanwhile.
    std::atomic<CInstanceThread*> m_lpThreadEngine{nullptr};
    std::atomic<CInstanceThread*> m_lpThreadEvent{nullptr};

    // The engine's turn (lock 2) and what it guards.
    mutable CZelLock m_turnLock;
    // Threads other than the engine thread waiting for the turn
    // (CTurnFromOutside): the engine thread lets them have it first.
    std::atomic<int> m_nTurnWanted{0};
    uint32_t m_dwLastMsg ZEL_GUARDED_BY(m_turnLock);  // last engine-thread message handled
    uint32_t m_dwCurMsg ZEL_GUARDED_BY(m_turnLock);   // message being handled
    int m_nNlpError ZEL_GUARDED_BY(m_turnLock);       // last code of the language step
    bool m_bOutputOn ZEL_GUARDED_BY(m_turnLock);      // samples are delivered ("out=" tags)
    COutAbstract* m_lpDest ZEL_GUARDED_BY(m_turnLock);  // current output destination
    Destination m_dwDestKind ZEL_GUARDED_BY(m_turnLock);
    // The version of the instance log m_lpDest's log was made from.
    uint32_t m_dwDestLogVersion ZEL_GUARDED_BY(m_turnLock) = 0;
    tWAVEFORMATEX m_wfx ZEL_GUARDED_BY(m_turnLock);   // of the current destination
    CListText m_texts ZEL_GUARDED_BY(m_turnLock);
    short m_samples[m_bufSize] ZEL_GUARDED_BY(m_turnLock);  // the read step's samples
    // Makes the sound card's audio backend; empty: PortAudio.
    std::function<COutBackend*()> m_newBackend ZEL_GUARDED_BY(m_turnLock);
    bool m_bEofSent ZEL_GUARDED_BY(m_turnLock) = false;  // the destination was told the end
    // OUTPUT_*: the destination reports its open and start on the engine
    // thread.
    uint32_t m_dwOutputReport ZEL_GUARDED_BY(m_turnLock) = OUTPUT_CLOSED;
    // The requests of the current output, ended by EndOutput.
    std::vector<CRequest> m_requests ZEL_GUARDED_BY(m_turnLock);
    // The current output's result so far: 0, or why it failed.
    int m_nOutputError ZEL_GUARDED_BY(m_turnLock) = E_ZELTTS_NOERROR;
    // Synthesis is held back by a pause that the engine thread applied.
    bool m_bSynthPaused ZEL_GUARDED_BY(m_turnLock) = false;
    // An ENGMSG_SYNTHESIZE is queued (QueueSynthesis).
    bool m_bSynthQueued ZEL_GUARDED_BY(m_turnLock) = false;
    uint32_t m_dwReadBytes ZEL_GUARDED_BY(m_turnLock) = 0;  // bytes the last read step delivered
    // HoldOutputCodec: an output has been set up and not yet ended.
    bool m_bOutputHoldsCodec ZEL_GUARDED_BY(m_turnLock) = false;
    // Speed the rates of the current text's phonemes set for its chunks
    // still to come, percent; 0 while none did (m_dwSpeed holds).
    uint32_t m_dwTextSpeed ZEL_GUARDED_BY(m_turnLock) = 0;
    // A "vol=" tag has set the codec's volume since the current text began.
    bool m_bTagVolume ZEL_GUARDED_BY(m_turnLock) = false;
    // The version of the instance log the text queue's log was made from.
    uint32_t m_dwTextsLogVersion ZEL_GUARDED_BY(m_turnLock) = 0;

    // Marked by every thread that uses it, under its own lock.
    CListSentence m_sentences;

    // A reset is running (read by the audio thread's events).
    std::atomic<bool> m_bResetting{false};
    // The instance is being destroyed: the event thread calls the callback
    // only for START and END.
    std::atomic<bool> m_bClosing{false};
    // Speed for the texts to come, set by the application: 0 the voice's;
    // 0xFFFFFFFF 100; else percent.
    std::atomic<uint32_t> m_dwSpeed{0};

    // The application's view of the requests (a leaf lock): the state and
    // the kind of output the current requests go to. Changed by the
    // engine thread (a request taken, the output's end) and by Pause and
    // Resume under m_mutex.
    mutable CZelLock m_stateLock;
    uint32_t m_dwState ZEL_GUARDED_BY(m_stateLock);
    Destination m_dwActiveKind ZEL_GUARDED_BY(m_stateLock) = DEST_NONE;
    // Pauses whose output ended before a Resume undid them: as many Resumes
    // still answer 0 (Pause and Resume stay a pair).
    uint32_t m_nResumesOwed ZEL_GUARDED_BY(m_stateLock) = 0;

    // The callback, its instance value and the mask: changed under
    // m_callbackGate's lock, read by the event thread under it as a call
    // begins and elsewhere as hints (atomic).
    CCallbackGate m_callbackGate;
    std::atomic<void*> m_lpCallback{nullptr};           // the application's callback
    std::atomic<uint32_t> m_dwCallbackType{ZELTTS_CB_NONE};  // ZELTTS_CB_*
    std::atomic<unsigned long> m_dwCbInstance{0};       // handed to the callback
    std::atomic<uint32_t> m_dwMsgMask{0};               // ZELTTS_MSGMASK_*

    // Settings operations, one at a time (lock 3).
    CZelLock m_settingsCallLock;

    // The codec (a leaf lock).
    CZelLock m_codecLock;
    Codec* m_lpCodec ZEL_GUARDED_BY(m_codecLock);
    CodecType m_dwCodecType ZEL_GUARDED_BY(m_codecLock);
    uint32_t m_dwCodecHolds ZEL_GUARDED_BY(m_codecLock) = 0;  // HoldCodec less ReleaseCodec

    // The voice list's structure (a leaf lock): voices are appended on the
    // engine thread (or the pulling thread) and swapped to the head by the
    // thread that delivers destination events, while settings read the
    // main voice. Voices are only removed by the destructor, so a voice
    // pointer stays valid for the instance's life.
    mutable CZelLock m_voicesLock;
    CZelListPointer m_voices ZEL_GUARDED_BY(m_voicesLock);  // CSpeechFont*; head: the main voice
};

#endif
