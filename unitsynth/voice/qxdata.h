#ifndef UNITSYNTH_QXDATA_H
#define UNITSYNTH_QXDATA_H

#include <cstdint>

#include "config/zelkeyxml.h"
#include "strings/zelstring.h"

class AudioInFile;
class AudioInHandler;
class CLogQVTDyn;
class DataRawInFile;
class SelectorDatabase;
class VorbisDecoder;

// Voice audio forms, chosen by the extension of the "Database" path.
enum {
    QX_AUDIO_NONE = -1,
    QX_AUDIO_WAV = 0, // RIFF file
    QX_AUDIO_OGG = 1, // Ogg Vorbis file
    QX_AUDIO_VCA = 2, // accepted, but nothing reads it
    QX_AUDIO_VCO = 3, // scrambled Ogg Vorbis file
    QX_AUDIO_VCM = 4  // scrambled Ogg Vorbis image, held in memory
};

// Results of Init and OpenFile besides 0.
enum {
    QX_E_NONAME = -9,   // no key name
    QX_E_KEY = -8,      // key unopenable, "Database" missing or empty, "Freq" unusable
    QX_E_FILES = -15,   // "Base" or "Coeff" missing or unopenable
    QX_E_AUDIO = -22    // audio form unknown, or an image that is unreadable or undecodable
};

// What one voice's configuration key names, loaded once: the unit
// database, the coefficient file's path and the voice audio (the whole
// image for the in-memory form). Read-only once loaded, so the drivers
// that share it read it without a lock; the registry counts them.
class CQXData {
public:
    CQXData();
    ~CQXData();
    CQXData(const CQXData&) = delete;
    CQXData& operator=(const CQXData&) = delete;

    // Loads what the key names. log, when given, receives the reason of a
    // refusal. Fatal data errors of the database loader pass through.
    int Init(const char* keyName, CLogQVTDyn* log = nullptr);
    // Takes the audio form from the path's extension and checks the audio
    // against the units and the rate; a RIFF file's samples are mapped
    // from the file and an image is read (unscrambled) into memory here.
    // Audio at another rate than the voice's, cut short of the last unit
    // or a Vorbis stream that builds no decoder is a fatal data error.
    int OpenFile(const char* path);

    // A new audio source owned by the caller; null when the form has none
    // or the audio does not decode. A streamed file is read from disk
    // again: one replaced or cut since the load (no longer opening,
    // at another rate, shorter than the units) is a fatal data error, as
    // is a mapped RIFF file cut short in place.
    AudioInHandler* GetAudio();
    // A new reader of the coefficient file, owned by the caller; it holds
    // no file when the file does not open.
    DataRawInFile* GetCoef();

    int AddRef() { return ++m_nRef; }
    int Release() { return --m_nRef; }

    const CZelString& GetKeyName() const { return m_strKeyName; }
    SelectorDatabase* GetDatabase() const { return m_lpDatabase; }
    int GetAudioType() const { return m_nAudioType; }
    int GetRate() const { return m_nRate; }
    int GetRefCount() const { return m_nRef; }
    const CZelString& GetAudioPath() const { return m_strDatabase; }

private:
    friend class CQXList;
    int LoadImage(const char* path);
    void CheckAudio(const char* path, int rate, uint64_t samples) const;
    // Checks an Ogg Vorbis stream as its probe opened it; false when it did
    // not open. One whose headers build no decoder is a fatal data error.
    bool CheckVorbis(const char* path, const VorbisDecoder& decoder) const;
    void FreeAudio();

    CZelString m_strKeyName;
    CZelString m_strDatabase;
    CZelString m_strCoeff;
    CZelString m_strBase;
    CZelKeyXml m_Key;
    int32_t m_nRef;
    int32_t m_nAudioType;
    SelectorDatabase* m_lpDatabase;
    unsigned char* m_lpImage;
    uint32_t m_dwImageLength;
    int32_t m_nRate;
    AudioInFile* m_lpRiff; // a RIFF file's mapped samples, which the drivers' sources share
    bool m_bStreamOpened;  // a streamed file opened and passed the checks at load
};

#endif
