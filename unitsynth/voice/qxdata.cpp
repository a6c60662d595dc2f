/*
 * Loads the data one voice needs from its configuration key and hands out audio sources on it.
 * Init reads the key's values, checks that the unit database and coefficient file open, loads the
 * database at the voice's rate and then calls OpenFile, which picks the audio form by extension
 * and checks the audio against that database. GetAudio and GetCoef are called afterwards, once per
 * driver, and each returns a new object the caller owns. The entry keeps the database and the
 * mapped RIFF file or unscrambled image for as long as it lives. Refusals go to the log with an
 * error code; bad audio data goes through error_function.
 */
#include "voice/qxdata.h"

#include <sys/types.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "sources/audio_in_file.h"
#include "database/data_in_file.h"
#include "database/data_raw_in_file.h"
#include "base/error_function.h"
#include "database/selector_database.h"
#include "sources/vorbis_file.h"
#include "sources/vorbis_mem.h"
#include "sources/vorbis_scramble.h"
#include "config/zelconfigcheck.h"
#include "platform/zelcompat.h"
#include "logging/zellog.h"
#include "files/zelfile.h"
#include "files/zelpath.h"

namespace {

// Source name passed to error_function with each data error.
const char kSource[] = "../src/qxdata";
const int kDefaultRate = 16000;
const long kMaxRate = 65535;

// Deleter for FilePtr; unique_ptr calls it only on a non-null FILE, so an open that failed is
// never closed.
struct FileCloser {
    void operator()(FILE* file) const { std::fclose(file); }
};
typedef std::unique_ptr<FILE, FileCloser> FilePtr;

// The format attribute lets the compiler check each call's arguments against its printf format.
void refuse(CLogQVTDyn* log, const char* format, ...) __attribute__((format(printf, 2, 3)));

void refuse(CLogQVTDyn* log, const char* format, ...)
{
    // A refusal without a log is silent; the caller still gets the error code.
    if (!log)
        return;
    va_list args;
    va_start(args, format);
    log->ErrorArg(1, format, args);
    va_end(args);
}

// A value the voice key lacks, with a value whose name is a near miss.
void refuse_missing(CLogQVTDyn* log, CZelKeyXml& key, const char* name)
{
    // An empty name means no value is close enough to suggest.
    CZelString near = key.NearValueName(name);
    if (near.IsEmpty())
        refuse(log, "voice key %s has no \"%s\"", key.GetName().c_str(), name);
    else
        refuse(log, "voice key %s has no \"%s\", but a value \"%s\": misspelt?", key.GetName().c_str(), name,
               near.c_str());
}

// A file of the voice that exists but cannot serve (empty, unreadable):
// its reader fails on it later with less to say.
void report_file(CLogQVTDyn* log, const char* keyName, const char* what, const char* path)
{
    // An empty text means the file showed no problem, and nothing is logged.
    CZelString problem = zelConfigFileProblem(path);
    if (!problem.IsEmpty())
        refuse(log, "voice key %s: %s %s %s%s", keyName, what, path, problem.c_str(), zelConfigPathNote(path).c_str());
}

// A sampling rate in decimal, blanks around it allowed; 0 when unusable.
long parse_rate(const char* text)
{
    // strtol sets errno only on a range error, so errno is cleared first to tell a stale value
    // from this call's. Example: "16000" gives 16000; " 22050\t" gives 22050, with strtol skipping
    // the leading blank and the loop the trailing tab; "16k", "0" and "70000" give 0.
    errno = 0;
    char* end = nullptr;
    long value = std::strtol(text, &end, 10);
    if (end == text || errno != 0)
        return 0;
    while (*end == ' ' || *end == '\t')
        ++end;
    if (*end != '\0' || value <= 0 || value > kMaxRate)
        return 0;
    return value;
}

} // namespace

// The rate starts at the default so that CheckAudio has one before Init reads "Freq". The count
// stays 0 until Init succeeds.
CQXData::CQXData()
    : m_nRef(0),
      m_nAudioType(QX_AUDIO_NONE),
      m_lpDatabase(nullptr),
      m_lpImage(nullptr),
      m_dwImageLength(0),
      m_nRate(kDefaultRate),
      m_lpRiff(nullptr),
      m_bStreamOpened(false)
{
}

CQXData::~CQXData()
{
    FreeAudio();
    delete m_lpDatabase;
}

// Frees every form's audio and zeroes the fields, so it can run more than once, as OpenFile,
// LoadImage and the destructor do. The image came from malloc, hence free.
void CQXData::FreeAudio()
{
    delete m_lpRiff;
    m_lpRiff = nullptr;
    std::free(m_lpImage);
    m_lpImage = nullptr;
    m_dwImageLength = 0;
}

int CQXData::Init(const char* keyName, CLogQVTDyn* log)
{
    if (!keyName)
        return QX_E_NONAME;
    m_strKeyName = keyName;
    m_Key.SetName(m_strKeyName);
    if (!m_Key.Open()) {
        refuse(log, "voice key %s does not open: %s", keyName, m_Key.GetProblem().c_str());
        return QX_E_KEY;
    }

    if (!m_Key.QueryValue("Base", m_strBase)) {
        refuse_missing(log, m_Key, "Base");
        return QX_E_FILES;
    }
    // The database stays open in base until it is loaded below. The coefficient file is opened
    // only to show that it opens, and is closed again at once.
    FilePtr base(CZelFile::OpenRegular(m_strBase, "rb"));
    if (!base) {
        refuse(log, "voice key %s: unit database %s does not open: %s%s", keyName, m_strBase.c_str(),
               CZelFile::OpenErrorText(errno), zelConfigPathNote(m_strBase).c_str());
        return QX_E_FILES;
    }
    if (!m_Key.QueryValue("Coeff", m_strCoeff)) {
        refuse_missing(log, m_Key, "Coeff");
        return QX_E_FILES;
    }
    if (!FilePtr(CZelFile::OpenRegular(m_strCoeff, "rt"))) {
        refuse(log, "voice key %s: coefficient file %s does not open: %s%s", keyName, m_strCoeff.c_str(),
               CZelFile::OpenErrorText(errno), zelConfigPathNote(m_strCoeff).c_str());
        return QX_E_FILES;
    }
    // Files that open but cannot serve are refused further on, by their
    // readers; the log says first what is wrong with them.
    report_file(log, keyName, "unit database", m_strBase);
    report_file(log, keyName, "coefficient file", m_strCoeff);

    // "Database" is read without a check here and refused further on only when empty, after
    // "Freq". When both are wrong, an unusable rate is the reason given.
    m_Key.QueryValue("Database", m_strDatabase);
    CZelString rate;
    m_nRate = kDefaultRate;
    // Without a "Freq" value the voice runs at 16000 Hz. With one, parse_rate's 0 marks it
    // unusable and the load stops.
    if (m_Key.QueryValue("Freq", rate)) {
        m_nRate = static_cast<int32_t>(parse_rate(rate));
        if (m_nRate == 0) {
            refuse(log, "voice key %s: \"Freq\" %s is no rate from 1 to 65535 Hz", keyName, rate.c_str());
            return QX_E_KEY;
        }
    }
    if (m_strDatabase.IsEmpty()) {
        refuse_missing(log, m_Key, "Database");
        return QX_E_KEY;
    }
    report_file(log, keyName, "audio", m_strDatabase);

    // A unique_ptr owns the database until it is fully loaded and resampled, so a fatal data error
    // thrown by the loader frees it. m_lpDatabase is set before OpenFile because CheckAudio
    // measures the audio against the database's last unit.
    std::unique_ptr<SelectorDatabase> database(new SelectorDatabase);
    DataInFile in(base.get());
    database->load_binary(in);
    database->resample_boundaries(m_nRate);
    base.reset();
    m_lpDatabase = database.release();

    int result = OpenFile(m_strDatabase);
    if (result != 0) {
        refuse(log, "voice key %s: audio %s is not usable", keyName, m_strDatabase.c_str());
        return result;
    }
    // The first reference is the caller's; CQXList counts further users from here.
    m_nRef = 1;
    return 0;
}

int CQXData::OpenFile(const char* path)
{
    // Each extension's index equals its QX_AUDIO_ value, so the loop index is the form. The
    // comparison ignores case, so "VCM" matches too, and an unknown extension leaves
    // QX_AUDIO_NONE.
    static const char* const kExtensions[] = {"wav", "ogg", "vca", "vco", "vcm"};
    // The type is cleared and the previous audio freed first, so an early return leaves the entry
    // with no audio rather than a mix of old and new.
    m_nAudioType = QX_AUDIO_NONE;
    FreeAudio();
    if (!path)
        return QX_E_AUDIO;

    CZelString extension = CZelPathComponent(path).GetExtension();
    int type = QX_AUDIO_NONE;
    for (int i = 0; i < static_cast<int>(sizeof kExtensions / sizeof *kExtensions); ++i) {
        if (stricmp(extension, kExtensions[i]) == 0)
            type = i;
    }
    switch (type) {
    case QX_AUDIO_WAV: {
        // Mapped once here and shared by the drivers' sources.
        std::unique_ptr<AudioInFile> riff(new AudioInFile(path));
        // If CheckAudio raises a data error, riff still owns the mapping and frees it; only a
        // checked file reaches m_lpRiff.
        CheckAudio(path, riff->get_sampling_rate(), riff->get_sample_count());
        m_lpRiff = riff.release();
        break;
    }
    case QX_AUDIO_OGG:
    case QX_AUDIO_VCO: {
        // Each driver decodes the file with a source of its own; one that
        // does not open gives no source, which the driver reports.
        CVorbisFile probe(path);
        // The probe only checks the stream and is destroyed at the end of the case.
        // m_bStreamOpened tells GetAudio whether later sources are held to the same checks.
        m_bStreamOpened = CheckVorbis(path, probe.get_decoder());
        break;
    }
    case QX_AUDIO_VCM: {
        int result = LoadImage(path);
        if (result != 0)
            return result;
        break;
    }
    // The form is accepted with nothing loaded; GetAudio gives it no source.
    case QX_AUDIO_VCA:
        break;
    default:
        return QX_E_AUDIO;
    }
    m_nAudioType = type;
    return 0;
}

int CQXData::LoadImage(const char* path)
{
    FilePtr file(CZelFile::OpenRegular(path, "rb"));
    // The size is found by seeking to the end and back to the start before reading.
    if (!file || fseeko(file.get(), 0, SEEK_END) != 0)
        return QX_E_AUDIO;
    off_t length = ftello(file.get());
    // An empty file is refused, and so is one over 0xFFFFFFFF bytes, the largest length that the
    // 32-bit m_dwImageLength and CVorbisMem's unsigned length hold.
    if (length <= 0 || static_cast<unsigned long long>(length) > 0xFFFFFFFFull || fseeko(file.get(), 0, SEEK_SET) != 0)
        return QX_E_AUDIO;
    unsigned char* image = static_cast<unsigned char*>(std::malloc(static_cast<size_t>(length)));
    if (!image)
        return QX_E_AUDIO;
    // A short read frees the buffer here, since it is not yet in m_lpImage, where FreeAudio would
    // find it.
    if (std::fread(image, 1, static_cast<size_t>(length), file.get()) != static_cast<size_t>(length)) {
        std::free(image);
        return QX_E_AUDIO;
    }
    file.reset();
    // Scrambling is its own inverse, so running it over the whole file from offset 0 restores the
    // Ogg bytes in place.
    vorbis_scramble(image, static_cast<size_t>(length), 0);
    // The image is stored before the probe because the probe borrows it. On failure, FreeAudio
    // frees it and clears both fields.
    m_lpImage = image;
    m_dwImageLength = static_cast<uint32_t>(length);
    // An image that does not decode would give a voice that speaks silence.
    CVorbisMem probe(m_lpImage, m_dwImageLength);
    if (!CheckVorbis(path, probe.get_decoder())) {
        FreeAudio();
        return QX_E_AUDIO;
    }
    return 0;
}

bool CQXData::CheckVorbis(const char* path, const VorbisDecoder& decoder) const
{
    // A stream the library opens but cannot decode is bad data, like one
    // cut short; one it does not open at all is no Ogg Vorbis stream.
    if (decoder.get_status() == VorbisDecoder::VORBIS_UNDECODABLE)
        error_function(ERROR_KIND_DATA, kSource, __LINE__,
                       "Audio %s does not decode: the codebooks of its Vorbis stream build no decoder", path);
    // A stream the library did not open is not reported here; each caller decides what a false
    // result means.
    if (!decoder.is_opened())
        return false;
    CheckAudio(path, decoder.get_rate(), decoder.get_length());
    return true;
}

void CQXData::CheckAudio(const char* path, int rate, uint64_t samples) const
{
    // Units are counted at "Freq": audio at another rate would be read at
    // the wrong places and played at the wrong speed.
    if (rate != m_nRate)
        error_function(ERROR_KIND_DATA, kSource, __LINE__, "Audio %s is sampled at %i Hz, the voice's \"Freq\" is %i Hz",
                       path, rate, static_cast<int>(m_nRate));
    // With no database loaded yet, needed is 0 and only the rate is checked. Example: with units
    // ending at sample 480000, a file of 479999 samples is reported as cut short.
    uint64_t needed = m_lpDatabase ? m_lpDatabase->audio_end() : 0;
    if (samples < needed)
        error_function(ERROR_KIND_DATA, kSource, __LINE__, "Audio %s is cut short: %llu samples, the units need %llu",
                       path, static_cast<unsigned long long>(samples), static_cast<unsigned long long>(needed));
}

AudioInHandler* CQXData::GetAudio()
{
    switch (m_nAudioType) {
    case QX_AUDIO_WAV:
        if (!m_lpRiff)
            return nullptr;
        // Mapped at load: a file cut short in place since then would fault
        // where its samples were.
        if (!m_lpRiff->IsWhole())
            error_function(ERROR_KIND_DATA, kSource, __LINE__, "Audio %s was cut short since the voice was loaded",
                           m_strDatabase.c_str());
        // The new source is built from the loaded one, whose mapped samples the drivers share.
        return new AudioInFile(*m_lpRiff);
    case QX_AUDIO_OGG:
    case QX_AUDIO_VCO: {
        std::unique_ptr<CVorbisFile> source(new CVorbisFile(m_strDatabase));
        // A file that did not open at load was let through then, so only one that passed is held
        // to the same checks now. One that still does not open just gives null.
        if (m_bStreamOpened) {
            if (!source->is_opened())
                error_function(ERROR_KIND_DATA, kSource, __LINE__,
                               "Audio %s no longer opens as the voice's Ogg Vorbis stream", m_strDatabase.c_str());
            CheckVorbis(m_strDatabase, source->get_decoder());
        }
        return source->is_opened() ? source.release() : nullptr;
    }
    case QX_AUDIO_VCM: {
        // The source borrows the entry's image, so the entry must outlive it; the driver deletes
        // its source before releasing the entry.
        std::unique_ptr<CVorbisMem> source(new CVorbisMem(m_lpImage, m_dwImageLength));
        return source->is_opened() ? source.release() : nullptr;
    }
    default:
        return nullptr;
    }
}

DataRawInFile* CQXData::GetCoef()
{
    // The reader takes over the FILE, and release stops FilePtr from closing it. A failed open
    // passes null.
    FilePtr file(CZelFile::OpenRegular(m_strCoeff, "rt"));
    DataRawInFile* reader = new DataRawInFile(file.get());
    file.release();
    return reader;
}
