#include "output/out_file.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "files/zelfilesys.h"
#include "files/zelriff.h"

namespace {

const size_t AU_HEADER = 28;
const size_t MAX_HEADER = WAVE_EXT_HEADER_SIZE;

// AU encodings.
const uint32_t AU_UNSPECIFIED = 0;
const uint32_t AU_MULAW_8 = 1;
const uint32_t AU_LINEAR_8 = 2;
const uint32_t AU_LINEAR_16 = 3;
const uint32_t AU_ALAW_8 = 27;

} // namespace

COutFile::COutFile() : m_dwFlags(0), m_bNameSet(false), m_bPadded(false)
{
    m_dwState = OUT_NONE;
    m_dwPosition = 0;
    m_dwWritten = 0;
    m_bEof = false;
    m_dwTolerance = 1;
    m_file.SetGiveUp(&m_giveUp);
}

COutFile::~COutFile()
{
    // An unfinished file gets the data it was given but keeps the header it
    // has: the write was abandoned.
    m_file.Close();
}

int COutFile::Init(tWAVEFORMATEX& format)
{
    m_dwState = OUT_CLOSED;
    return COutAbstract::Init(format);
}

int COutFile::SetVolume(unsigned long)
{
    return 0;
}

int COutFile::GetVolume()
{
    return OUT_NO_VOLUME;
}

int COutFile::SetFileName(char const* path, unsigned long flags)
{
    if (!path)
        return OUT_E_INVALIDARG;
    m_dwFlags = flags;
    m_path.SetFullPath(path);
    m_bNameSet = true;
    if (m_file.IsOpen())
        return OUT_E_BUSY;
    CZelString full = m_path.GetFullPath();
    m_lpLog->Print(4, "%s", full.c_str());
    if (!CreateFile(full))
        return OUT_E_FILE;
    m_dwTolerance = 1;
    return 0;
}

bool COutFile::CreateFile(const CZelString& full)
{
    const bool existed = zelFileExists(full.c_str()) != ZEL_FILE_MISSING;
    if (!m_file.Create(full, m_path.GetFilePath())) {
        m_lpLog->Error(2, "Cannot create %s", full.c_str());
        return false;
    }
    m_bCreated = !existed;
    return true;
}

void COutFile::DropUnopenedFile()
{
    m_file.Close();
    const CZelString full = m_path.GetFullPath();
    if (!m_bCreated) {
        // Not ours to remove, though opening it for writing emptied it.
        m_lpLog->Error(2, "%s existed before: left as the failed header write leaves it", full.c_str());
        return;
    }
    m_bCreated = false;
    if (zelRemoveFile(full.c_str()))
        m_lpLog->Error(2, "%s removed: its header could not be written", full.c_str());
    else
        m_lpLog->Error(2, "%s has no header and cannot be removed", full.c_str());
}

bool COutFile::CountLost()
{
    const uint64_t lost = m_file.TakeLost();
    if (lost == 0)
        return true;
    uint32_t written = m_dwWritten;
    written -= static_cast<uint32_t>(std::min<uint64_t>(lost, written));
    if (IsAu16())
        written -= written % 2;  // only whole samples count
    m_dwWritten = written;
    m_dwPosition = std::min<uint32_t>(m_dwPosition, written);
    m_lpLog->Error(2, "%llu bytes written before did not reach %s", static_cast<unsigned long long>(lost),
                   m_path.GetFullPath().c_str());
    return false;
}

bool COutFile::SyncFile()
{
    m_file.Flush();
    return CountLost();
}

int COutFile::Open()
{
    if (!m_file.IsOpen()) {
        // A file that was ended is created again under the same name.
        if (!m_bNameSet)
            return OUT_E_FILE;
        if (!CreateFile(m_path.GetFullPath()))
            return OUT_E_FILE;
    }
    m_dwWritten = 0;
    m_dwPosition = 0;
    m_bPadded = false;
    m_dwPadBits = 0;
    if (WriteHeader() != 0) {
        // Not opened: nothing is reported, and the next open starts anew.
        DropUnopenedFile();
        return OUT_E_FILE;
    }
    m_dwState = OUT_OPENED;
    SendMsg(OUTMSG_OPEN, 0, 0);
    return 0;
}

bool COutFile::IsAu8Linear() const
{
    return IsAu() && m_format.wFormatTag == WAVE_FORMAT_PCM_TAG && m_format.wBitsPerSample == 8;
}

unsigned long COutFile::WriteSamples(const unsigned char* data, unsigned long bytes)
{
    if (!IsAu16() && !IsAu8Linear())
        return static_cast<unsigned long>(m_file.Append(data, bytes));

    // AU wants big-endian 16-bit and signed 8-bit samples: convert a chunk
    // at a time. Only whole 16-bit samples are stored.
    const bool swap = IsAu16();
    const unsigned long total = swap ? bytes - bytes % 2 : bytes;
    unsigned char chunk[4096];
    unsigned long done = 0;
    while (done < total) {
        size_t n = std::min<unsigned long>(sizeof(chunk), total - done);
        for (size_t i = 0; i < n; ++i) {
            if (swap)
                chunk[i] = data[done + (i ^ 1)];
            else
                chunk[i] = static_cast<unsigned char>(data[done + i] ^ 0x80);
        }
        size_t put = m_file.Append(chunk, n);
        if (swap)
            put -= put % 2;
        done += put;
        if (put < n)
            break;
    }
    return done;
}

int COutFile::Write(void const* data, unsigned long bytes, unsigned long* accepted)
{
    if (accepted)
        *accepted = 0;
    if (!m_file.IsOpen())
        return OUT_E_FAILED;
    unsigned long stored = (data && bytes) ? WriteSamples(static_cast<const unsigned char*>(data), bytes) : 0;
    // Bytes held from earlier writes may have failed to go out meanwhile.
    bool intact = CountLost();
    // A reader of the file finds there the bytes in front of every event,
    // and the first bytes when the start is reported (once, even should
    // every byte before have been lost).
    if (stored != 0 && m_dwState != OUT_PLAYING) {
        m_file.Flush();  // nothing but this write's bytes is held
        stored -= static_cast<unsigned long>(std::min<uint64_t>(m_file.TakeLost(), stored));
        if (IsAu16())
            stored -= stored % 2;
        if (stored != 0) {
            m_dwState = OUT_PLAYING;
            SendMsg(OUTMSG_START, m_dwPosition, 0);
        }
    }
    m_dwWritten += static_cast<uint32_t>(stored);
    if (IsMsgDue(m_dwWritten))
        intact = SyncFile() && intact;
    SendMsgAt(m_dwWritten);
    m_dwPosition = m_dwWritten.load();
    if (accepted)
        *accepted = stored;
    if (stored != bytes) {
        m_lpLog->Error(2, "Short write: %lu of %lu bytes stored in %s", stored, bytes, m_path.GetFullPath().c_str());
        return OUT_E_FAILED;
    }
    return intact ? 0 : OUT_E_FAILED;
}

size_t COutFile::BuildHeader(unsigned char* header) const
{
    const uint32_t data = m_dwWritten;
    if (m_dwFlags == FORMAT_WAV) {
        // The fact chunk counts sample frames.
        const uint32_t bitsPerFrame = static_cast<uint32_t>(m_format.wBitsPerSample) * m_format.nChannels;
        const uint64_t bits = static_cast<uint64_t>(data) * 8 - std::min<uint64_t>(m_dwPadBits, data * 8ull);
        const uint32_t frames = bitsPerFrame ? static_cast<uint32_t>(bits / bitsPerFrame) : data;
        return write_wave_header(header, m_format, data, frames, m_bPadded);
    }
    if (m_dwFlags != FORMAT_SND)
        return 0;
    uint32_t encoding = AU_UNSPECIFIED;
    if (m_format.wFormatTag == WAVE_FORMAT_ALAW_TAG)
        encoding = AU_ALAW_8;
    else if (m_format.wFormatTag == WAVE_FORMAT_MULAW_TAG)
        encoding = AU_MULAW_8;
    else if (m_format.wFormatTag == WAVE_FORMAT_PCM_TAG && m_format.wBitsPerSample == 8)
        encoding = AU_LINEAR_8;
    else if (m_format.wFormatTag == WAVE_FORMAT_PCM_TAG && m_format.wBitsPerSample == 16)
        encoding = AU_LINEAR_16;
    std::memcpy(header, ".snd", 4);
    be_put32(header + 4, static_cast<uint32_t>(AU_HEADER));
    be_put32(header + 8, data ? data : 0xFFFFFFFFu);
    be_put32(header + 12, encoding);
    be_put32(header + 16, m_format.nSamplesPerSec);
    be_put32(header + 20, m_format.nChannels);
    std::memcpy(header + 24, "QVT ", 4);
    return AU_HEADER;
}

int COutFile::WriteHeader()
{
    if (!m_file.IsOpen())
        return 0;
    // The sizes are those of the data in the file: the held bytes go first.
    const bool intact = SyncFile();
    unsigned char header[MAX_HEADER];
    size_t size = BuildHeader(header);
    if (size == 0)
        return intact ? 0 : OUT_E_FAILED;
    if (!m_file.WriteAtStart(header, size)) {
        m_lpLog->Error(2, "Cannot write the header of %s", m_path.GetFullPath().c_str());
        return OUT_E_FAILED;
    }
    return intact ? 0 : OUT_E_FAILED;
}

int COutFile::CloseFile()
{
    if (!m_file.IsOpen())
        return 0;
    const bool intact = SyncFile();
    // A RIFF chunk of odd size is followed by a pad byte, which the RIFF
    // size counts and the data size does not.
    if (m_dwFlags == FORMAT_WAV && m_dwWritten % 2 != 0 && !m_bPadded) {
        const unsigned char pad = 0;
        m_bPadded = m_file.Append(&pad, 1) == 1 && m_file.Flush();
        m_file.TakeLost();  // at most the pad, which no count holds
        if (!m_bPadded)
            m_lpLog->Error(2, "Cannot pad the data of %s", m_path.GetFullPath().c_str());
    }
    int rc = WriteHeader();
    if (!m_file.Close()) {
        m_lpLog->Error(2, "Cannot close %s", m_path.GetFullPath().c_str());
        rc = -7;
    }
    return intact ? rc : OUT_E_FAILED;
}

int COutFile::SetEof()
{
    int rc = CloseFile();
    // Events queued after the last write are due now: the file is complete.
    SendMsgAt(m_dwWritten);
    SendMsg(OUTMSG_STOP, m_dwPosition, 0);
    return rc;
}

int COutFile::EndAndClose(bool flushed)
{
    // Closed once per open: after a flush, or a second time, there is
    // nothing left to report.
    const uint32_t state = m_dwState;
    CloseFile();
    ClearMsgQueue();
    m_dwWritten = 0;
    m_dwPosition = 0;
    // What the file did not take was given up: its output did not end
    // whole.
    const int rc = m_file.IsGivenUp() ? OUT_E_STALLED : 0;
    if (!IsOpenState(state))
        return rc;
    m_dwState = OUT_CLOSED;
    if (flushed)
        SendMsg(OUTMSG_STOP, 0, OUTSTOP_FAILED);
    SendMsg(OUTMSG_CLOSE, 0, 0);
    return rc;
}

int COutFile::Close()
{
    return EndAndClose(false);
}

int COutFile::Flush()
{
    if (!m_file.IsOpen())
        return 0;
    return EndAndClose(true);
}

int COutFile::WaitForFree(bool*)
{
    return 0;
}

int COutFile::RequestFreeSpace(int)
{
    return 0;
}

int COutFile::WaitForEnd(bool*)
{
    return 0;
}

int COutFile::GetFree()
{
    uint64_t free = m_file.IsOpen() ? m_file.GetFreeSpace() : zelGetDeviceFreeSpace(m_path.GetFilePath().c_str());
    free = std::min<uint64_t>(free, INT_MAX);
    return static_cast<int>(std::max<uint64_t>(free, MIN_REPORTED_FREE));
}

int COutFile::Pause()
{
    return OUT_E_NOTIMPL;
}

int COutFile::Resume()
{
    return OUT_E_NOTIMPL;
}
