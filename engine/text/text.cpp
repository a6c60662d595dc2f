#include "text/text.h"

#include <langinfo.h>
#include <locale.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <new>
#include <string>

#include "catalogue/speech_font_info.h"
#include "files/zelfile.h"
#include "logging/zellog.h"

namespace {

// Size of the terminator of data in an encoding.
uint32_t TerminatorSize(uint32_t encoding)
{
    return encoding == CText::ENCODING_UNICODE ? 2 : 1;
}

// A zeroed buffer for count bytes of data and the terminator; null when the
// size does not fit the 32-bit data size or memory is short.
char* AllocData(uint64_t count, uint32_t encoding, uint32_t& size)
{
    uint64_t total = count + TerminatorSize(encoding);
    if (total > UINT32_MAX || total > SIZE_MAX)
        return nullptr;
    size = static_cast<uint32_t>(total);
    return static_cast<char*>(calloc(1, static_cast<size_t>(total)));
}

bool IsHighSurrogate(char16_t unit)
{
    return unit >= 0xD800 && unit <= 0xDBFF;
}

bool IsLowSurrogate(char16_t unit)
{
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

// The process's locale for the scope, whichever thread this is: the check
// on the caller's thread and the conversion on the engine thread must
// agree, so a thread's own locale (uselocale) is set aside.
class ProcessLocale {
public:
    ProcessLocale() : m_previous(uselocale(LC_GLOBAL_LOCALE)) {}
    ~ProcessLocale()
    {
        if (m_previous)
            uselocale(m_previous);
    }
    ProcessLocale(const ProcessLocale&) = delete;
    ProcessLocale& operator=(const ProcessLocale&) = delete;

private:
    locale_t m_previous;
};

// Hands the locale's bytes of each character of count units (up to a 0
// unit) to sink, with the index of its first unit and its number of units;
// the index of the first unit that does not convert, or
// CText::kConvertible.
template <class Sink>
uint32_t ConvertEach(const char16_t* units, uint32_t count, Sink sink)
{
    if (!units)
        return CText::kConvertible;
    ProcessLocale locale;
    mbstate_t state{};
    char one[MB_LEN_MAX];
    for (uint32_t i = 0; i < count && units[i] != 0; ++i) {
        char32_t code = units[i];
        const uint32_t first = i;
        if (IsHighSurrogate(units[i]) && i + 1 < count && IsLowSurrogate(units[i + 1])) {
            code = 0x10000 + ((char32_t(units[i]) - 0xD800) << 10) + (char32_t(units[i + 1]) - 0xDC00);
            ++i;
        } else if (IsHighSurrogate(units[i]) || IsLowSurrogate(units[i])) {
            return first;
        }
        size_t n = wcrtomb(one, static_cast<wchar_t>(code), &state);
        if (n == static_cast<size_t>(-1))
            return first;
        sink(one, n, first, i + 1 - first);
    }
    return CText::kConvertible;
}

}  // namespace

CText::CText(int)
    : m_dwState(STATE_NEW),
      m_info(),
      m_rank(),
      m_lpData(nullptr),
      m_dwDataSize(0),
      m_lpInfo(nullptr),
      m_lpVoice(nullptr),
      m_dwEncoding(ENCODING_NONE),
      m_bTagsOff(0),
      m_dwReadingMode(0),
      m_dwModuleFlags(0),
      m_dwOffset(0),
      m_wChunkFlags(0),
      m_dwSerial(0),
      m_dwLeadingSilence(kNotSet),
      m_dwTrailingSilence(kNotSet),
      m_dwSpeed(0),
      m_dwDataEncoding(ENCODING_NONE)
{
}

CText::CText(const CText* parent, int start, int end) : CText(0)
{
    if (!parent)
        return;
    m_dwState = parent->m_dwState;
    m_info = parent->m_info;
    m_rank = parent->m_rank;
    m_lpInfo = parent->m_lpInfo;
    m_lpVoice = parent->m_lpVoice;
    m_dwEncoding = parent->m_dwEncoding;
    m_bTagsOff = parent->m_bTagsOff;
    m_dwReadingMode = parent->m_dwReadingMode;
    m_dwModuleFlags = parent->m_dwModuleFlags;
    m_wChunkFlags = parent->m_wChunkFlags;
    m_dwSerial = parent->m_dwSerial;
    m_dwLeadingSilence = parent->m_dwLeadingSilence;
    m_dwTrailingSilence = parent->m_dwTrailingSilence;
    m_dwSpeed = parent->m_dwSpeed;

    uint32_t first = start < 0 ? 0 : static_cast<uint32_t>(start);
    uint32_t last = end < 0 ? 0 : static_cast<uint32_t>(end);
    uint32_t length = parent->GetLength();
    if (first > length)
        first = length;
    if (last > length)
        last = length;
    if (last < first)
        last = first;

    uint32_t encoding = parent->m_dwDataEncoding;
    uint32_t width = encoding == ENCODING_UNICODE ? 2 : 1;
    uint32_t size = 0;
    // A part of a text that fits fits too: only memory can be short here.
    char* data = AllocData(uint64_t(last - first) * width, encoding, size);
    if (!data)
        throw std::bad_alloc();
    if (last > first)
        memcpy(data, parent->m_lpData + uint64_t(first) * width, uint64_t(last - first) * width);
    SetData(data, size, encoding);
    // Offsets count in the whole text, so a chunk of a chunk adds its
    // parent's start.
    m_dwOffset = parent->m_dwOffset + first * width;
}

CText::~CText()
{
    Complete(0);
    FreeData();
}

void CText::FreeData()
{
    m_strText.Empty();  // it may be a view of the data
    free(m_lpData);
    m_lpData = nullptr;
    m_dwDataSize = 0;
    m_dwLength = 0;
}

bool CText::SetData(char* data, uint32_t size, uint32_t encoding)
{
    FreeData();
    m_lpData = data;
    m_dwDataSize = size;
    m_dwDataEncoding = encoding;
    m_dwEncoding = encoding;
    // Measured once: chunks of a long text ask for it again and again.
    m_dwLength = MeasureData();
    return true;
}

uint32_t CText::MeasureData() const
{
    if (!m_lpData || m_dwDataSize == 0)
        return 0;
    if (IsWide()) {
        uint32_t units = (m_dwDataSize - 2) / 2;
        const char16_t* text = GetUnits();
        uint32_t n = 0;
        while (n < units && text[n] != 0)
            ++n;
        return n;
    }
    return static_cast<uint32_t>(strnlen(m_lpData, m_dwDataSize - 1));
}

bool CText::CreateText(const void* text, unsigned long flags, CLogQVTDyn* log)
{
    // The file bit is not kept: chunks made again from these flags take
    // their characters from memory, never as a path.
    m_dwModuleFlags = static_cast<uint32_t>(flags & ~static_cast<unsigned long>(ZELTTS_TXT_FILE));
    m_bTagsOff = (flags & ZELTTS_TXT_TAGS) ? 0 : 1;
    bool made = (flags & ZELTTS_TXT_FILE) ? CreateFromFile(static_cast<const char*>(text), flags, log)
                                          : CreateFromText(text, flags);
    if (!made)
        return false;
    // A text is taken whole or not at all: nothing of it is spoken when
    // its module form would be cut.
    if (!IsConvertible(log)) {
        FreeData();
        return false;
    }
    return true;
}

bool CText::EncodingOfType(unsigned long flags, uint32_t& encoding)
{
    switch (flags & ZELTTS_TXT_TYPEMASK) {
    case ZELTTS_TXT_ANSI:
        encoding = ENCODING_ANSI;
        return true;
    case ZELTTS_TXT_OEM:
        encoding = ENCODING_OEM;
        return true;
    case ZELTTS_TXT_BYTES:
        encoding = ENCODING_BYTES;
        return true;
    case ZELTTS_TXT_UNICODE:
        encoding = ENCODING_UNICODE;
        return true;
    case 0x8:
        m_dwEncoding = ENCODING_REFUSED;
        return false;
    default:
        return false;
    }
}

bool CText::CreateFromText(const void* text, unsigned long flags)
{
    uint32_t encoding;
    if (!text || !EncodingOfType(flags, encoding))
        return false;

    uint64_t bytes;
    if (encoding == ENCODING_UNICODE) {
        const char16_t* units = static_cast<const char16_t*>(text);
        uint64_t n = 0;
        while (units[n] != 0)
            ++n;
        bytes = n * 2;
    } else {
        bytes = strlen(static_cast<const char*>(text));
    }
    uint32_t size = 0;
    char* data = AllocData(bytes, encoding, size);
    if (!data)
        return false;
    memcpy(data, text, static_cast<size_t>(bytes));
    if (encoding == ENCODING_OEM)
        zelOemToAnsi(data, data);
    return SetData(data, size, encoding);
}

bool CText::CreateFromFile(const char* path, unsigned long flags, CLogQVTDyn* log)
{
    uint32_t encoding;
    if (!path || !EncodingOfType(flags, encoding))
        return false;

    CZelFile file;
    if (!file.Open(path, ZELFILE_BINARY))
        return false;
    // A length that cannot be read (negative, also past 2 GiB on 32-bit
    // systems), an empty file, or one whose size and terminator do not fit
    // the 32-bit data size is refused.
    long length = file.GetLength();
    if (length <= 0)
        return false;
    uint32_t size = 0;
    char* data = AllocData(static_cast<unsigned long>(length), encoding, size);
    if (!data)
        return false;
    // A short read (the file shrank, or cannot be read) would leave a text
    // cut without notice: it is refused too.
    uint32_t bytes = static_cast<uint32_t>(length);
    if (file.Read(data, bytes) != bytes || !IsWholeFileText(data, bytes, encoding, path, log)) {
        free(data);
        return false;
    }
    return SetData(data, size, encoding);
}

bool CText::IsWholeFileText(const char* data, uint32_t bytes, uint32_t encoding, const char* path,
                            CLogQVTDyn* log)
{
    // The text ends at its first 0; 0s after it (a terminator written with
    // the text) lose nothing.
    uint32_t end = 0;
    if (encoding == ENCODING_UNICODE) {
        const char16_t* units = reinterpret_cast<const char16_t*>(data);
        uint32_t count = bytes / 2;
        while (end < count && units[end] != 0)
            ++end;
        end *= 2;
    } else {
        end = static_cast<uint32_t>(strnlen(data, bytes));
    }
    uint32_t lost = end;
    while (lost < bytes && data[lost] == 0)
        ++lost;
    if (lost == bytes)
        return true;
    if (log) {
        if (encoding != ENCODING_UNICODE)
            log->Error(1, "CreateText: text file %s: byte %u is 0 and text follows it; the text is refused", path,
                       end);
        else if (end < bytes - bytes % 2)
            log->Error(1, "CreateText: 16-bit text file %s: unit %u is 0 and text follows it; the text is refused",
                       path, end / 2);
        else
            log->Error(1, "CreateText: 16-bit text file %s: its size (%u bytes) is odd, its last byte half a unit; "
                          "the text is refused", path, bytes);
    }
    return false;
}

bool CText::IsConvertible(CLogQVTDyn* log) const
{
    if (!IsWide())
        return true;
    uint32_t failed = FindUnconvertible(GetUnits(), GetLength());
    if (failed == kConvertible)
        return true;
    if (log) {
        const unsigned unit = GetUnits()[failed];
        if (IsHighSurrogate(unit) || IsLowSurrogate(unit)) {
            log->Error(1, "CreateText: 16-bit text: unit %u (from 0) is 0x%04X, a lone surrogate; the text is "
                          "refused", failed, unit);
        } else {
            ProcessLocale locale;
            log->Error(1, "CreateText: 16-bit text: unit %u (from 0), U+%04X, has no character in the LC_CTYPE "
                          "locale (character set %s; an application calls setlocale first); the text is refused",
                       failed, unit, nl_langinfo(CODESET));
        }
    }
    return false;
}

CZelString CText::ConvertUnits(const char16_t* units, uint32_t count, uint32_t* failed)
{
    std::string bytes;
    bytes.reserve(count);
    uint32_t stop = ConvertEach(units, count, [&](const char* one, size_t n, uint32_t, uint32_t) { bytes.append(one, n); });
    if (failed)
        *failed = stop;
    if (stop != kConvertible)
        return CZelString();
    if (bytes.size() > INT_MAX)
        throw std::bad_alloc();
    return CZelString(bytes.data(), static_cast<int>(bytes.size()));
}

uint32_t CText::FindUnconvertible(const char16_t* units, uint32_t count)
{
    return ConvertEach(units, count, [](const char*, size_t, uint32_t, uint32_t) {});
}

bool CText::FinalConvert()
{
    bool ok = true;
    m_strText.Empty();
    try {
        switch (m_dwDataEncoding) {
        case ENCODING_ANSI:
        case ENCODING_OEM:
        case ENCODING_BYTES:
            // Bytes go to the module as they are: it takes 8-bit text only.
            // The data hold no 0 before their end (CreateText refuses such
            // a text), so they are the form.
            if (m_lpData)
                m_strText.View(m_lpData);
            break;
        case ENCODING_UNICODE: {
            uint32_t failed = kConvertible;
            m_strText.Take(ConvertUnits(GetUnits(), GetLength(), &failed));
            ok = failed == kConvertible;
            MapWideCharacters();
            break;
        }
        default:
            break;
        }
    } catch (const std::bad_alloc&) {
        m_strText.Empty();
        ok = false;
    }
    m_dwModuleFlags = m_bTagsOff | m_dwReadingMode;
    m_dwEncoding = ENCODING_ANSI;
    return ok;
}

void CText::MapWideCharacters()
{
    m_wideChars.clear();
    // Only the characters that are not one byte for one unit: a text in
    // ASCII needs no map.
    uint32_t byte = 0;
    ConvertEach(GetUnits(), GetLength(), [&](const char*, size_t n, uint32_t unit, uint32_t units) {
        if (n != 1 || units != 1)
            m_wideChars.push_back({byte, static_cast<uint32_t>(n), unit, units});
        byte += static_cast<uint32_t>(n);
    });
}

uint32_t CText::TextOffsetOf(uint32_t moduleByte, bool end) const
{
    if (m_dwDataEncoding != ENCODING_UNICODE)
        return moduleByte;
    // The last character of more than one byte or unit that starts at or
    // before the byte; after it, bytes and units go one for one.
    auto after = std::upper_bound(m_wideChars.begin(), m_wideChars.end(), moduleByte,
                                  [](uint32_t b, const WideChar& c) { return b < c.byte; });
    uint32_t unit = moduleByte;
    if (after != m_wideChars.begin()) {
        const WideChar& c = *(after - 1);
        if (moduleByte == c.byte || (moduleByte < c.byte + c.bytes && !end))
            unit = c.unit;
        else if (moduleByte < c.byte + c.bytes)
            unit = c.unit + c.units;
        else
            unit = c.unit + c.units + (moduleByte - c.byte - c.bytes);
    }
    return 2 * unit;
}

void CText::ReleaseText()
{
    FreeData();
}

void CText::CopyFromParent(CText* parent)
{
    if (!parent)
        return;
    if (m_dwLeadingSilence == kNotSet)
        m_dwLeadingSilence = parent->m_dwLeadingSilence;
    if (m_dwTrailingSilence == kNotSet)
        m_dwTrailingSilence = parent->m_dwTrailingSilence;
    if ((m_wChunkFlags & CHUNK_LAST) && parent->m_lpSignal)
        m_lpSignal = std::move(parent->m_lpSignal);
    m_dwEncoding = parent->m_dwEncoding;
    m_bTagsOff = parent->m_bTagsOff;
    m_dwReadingMode = parent->m_dwReadingMode;
    m_dwModuleFlags = parent->m_dwModuleFlags;
    if (!m_lpInfo)
        m_lpInfo = parent->m_lpInfo;

    const ZELTTSINFO& want = parent->m_info;
    const tagVceRank& weight = parent->m_rank;
    // A new chunk's numbers are 0, so 0 reads as "not asked" as well.
    auto asked = [](uint32_t value) { return value != 0 && value != kNotSet; };
    if (!asked(m_info.dwSynth) && asked(want.dwSynth)) {
        m_info.dwSynth = want.dwSynth;
        m_rank.nSynthWeight = weight.nSynthWeight;
    }
    if (!asked(m_info.dwSamplingRate) && asked(want.dwSamplingRate)) {
        m_info.dwSamplingRate = want.dwSamplingRate;
        m_rank.nRateWeight = weight.nRateWeight;
    }
    if (m_info.dwGender == 0 && want.dwGender != 0) {
        m_info.dwGender = want.dwGender;
        m_rank.nGenderWeight = weight.nGenderWeight;
    }
    if (m_info.szLanguage[0] == 0 && want.szLanguage[0] != 0) {
        memcpy(m_info.szLanguage, want.szLanguage, sizeof(m_info.szLanguage));
        m_rank.nLanguageWeight = weight.nLanguageWeight;
    }
    if (m_info.szSpeaker[0] == 0 && want.szSpeaker[0] != 0) {
        memcpy(m_info.szSpeaker, want.szSpeaker, sizeof(m_info.szSpeaker));
        m_rank.nSpeakerWeight = weight.nSpeakerWeight;
    }
    if (m_info.szName[0] == 0 && want.szName[0] != 0) {
        memcpy(m_info.szName, want.szName, sizeof(m_info.szName));
        m_rank.nNameWeight = weight.nNameWeight;
    }
}

bool CText::TestVceRank(const tagVceRank& rank)
{
    return uint64_t(rank.nNameWeight) + rank.nSpeakerWeight + rank.nLanguageWeight + rank.nGenderWeight +
               rank.nSynthWeight + rank.nRateWeight !=
           0;
}

void CText::Dump(CLogQVTDyn* log) const
{
    if (!log)
        return;
    log->Print(10, "Text Pos %d, speechfont %s, ActualOffset %d", m_wChunkFlags,
               m_lpInfo ? m_lpInfo->m_strFontName.c_str() : "", static_cast<int>(m_dwOffset));
    log->Print(10, "%s", m_strText.c_str());
}

bool CText::Complete(int result)
{
    if (!m_lpSignal)
        return false;
    CZelCompletionPtr completion = std::move(m_lpSignal);
    m_lpSignal.reset();
    completion->Complete(result);
    return true;
}
