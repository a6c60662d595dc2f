#ifndef ZEL_AUDIO_OUT_FILE_H
#define ZEL_AUDIO_OUT_FILE_H

// COutFile: the destination behind written output. Stores the encoded
// bytes as raw data, as a RIFF/WAVE file or as a big-endian AU file; the
// header is written empty when the file opens and again with the final
// sizes when it ends. The data goes through a buffer (CBufferedFile),
// written out before any event is reported, so that whoever hears of one
// finds the bytes in front of it in the file. Everything runs on the engine
// thread, events too: a queued event is delivered as soon as the bytes
// before it are written.

#include <cstdint>

#include "output/buffered_file.h"
#include "output/out_abstract.h"
#include "files/zelpath.h"

class COutFile : public COutAbstract {
public:
    // Format flags (the caller's flags masked with 0x3FC000): raw, RIFF/WAVE
    // and AU. Any other value stores the data with no header.
    enum : unsigned long {
        FORMAT_RAW = 0x8000,
        FORMAT_WAV = 0x10000,
        FORMAT_SND = 0x20000,
    };
    // GetFree never reports less: one full synthesis block of 16-bit samples.
    static constexpr int MIN_REPORTED_FREE = 0x2000;

    COutFile();
    ~COutFile() override;

    int Init(tWAVEFORMATEX& format) override;
    int SetVolume(unsigned long volume) override;
    int GetVolume() override;
    // Writes the empty header, then reports OUTMSG_OPEN. OUT_E_FILE
    // without a file, or when the header cannot be written: nothing is
    // reported, the file is closed (and removed when this destination
    // created it: no file without a header is left behind) and the
    // destination stays closed.
    int Open() override;
    // Ends the file (final header) and reports OUTMSG_CLOSE once per open:
    // a second close, or one after a flush, reports nothing. 0, or
    // OUT_E_STALLED when a write was given up (out_give_up.h): the file
    // does not hold all it was given.
    int Close() override;
    // 0; OUT_E_FAILED without a file, or when fewer bytes were stored than
    // given (a full disk): *accepted and the counts then hold what was
    // stored. Bytes of earlier writes that the file failed to take after
    // all also give OUT_E_FAILED, and leave the counts.
    int Write(void const* data, unsigned long bytes, unsigned long* accepted) override;
    // Ends an unfinished file (final header); an open destination reports
    // OUTMSG_STOP (OUTSTOP_FAILED) and OUTMSG_CLOSE and is closed. 0, or
    // OUT_E_STALLED as Close.
    int Flush() override;
    int WaitForFree(bool* abort) override;
    int RequestFreeSpace(int bytes) override;
    int WaitForEnd(bool* abort) override;
    // Free space of the file system, at most 0x7FFFFFFF and never below
    // one full synthesis block: a file never sends a free-space event, so
    // it must never report none (a full disk shows as a short write). The
    // system is asked again after each mebibyte written, or at each call
    // once space runs low; in between the bytes written are subtracted.
    int GetFree() override;
    int Pause() override;
    int Resume() override;
    // Final header, file closed, queued events delivered, OUTMSG_STOP. 0,
    // or OUT_E_FAILED when the final header or the close failed, or data
    // held until then did not reach the file.
    int SetEof() override;

    // Creates the file. OUT_E_INVALIDARG null path, OUT_E_BUSY a file is
    // open, OUT_E_FILE not creatable.
    int SetFileName(char const* path, unsigned long flags);
    // Writes out the data held, then the header of the format flags with
    // the written count at the start of the file; 0, or OUT_E_FAILED when
    // either failed.
    int WriteHeader();
    // The data held, the final header (a RIFF file's odd data gets its pad
    // byte first) and fclose; 0, or OUT_E_FAILED when any failed.
    int CloseFile();

    // The last bits of the data written so far hold no sample (the padded
    // half of an odd ADPCM count's last byte): the fact chunk does not count
    // them.
    void SetPadBits(uint32_t bits) { m_dwPadBits = bits; }

    unsigned long GetFormatFlags() const { return m_dwFlags; }
    CZelString GetFullPath() const { return m_path.GetFullPath(); }
    bool IsFileOpen() const { return m_file.IsOpen(); }

private:
    // fopen "wb"; false (logged) when the file cannot be created.
    bool CreateFile(const CZelString& full);
    // Open failed on the header: closes the file and removes it when it did
    // not exist before CreateFile; logged either way.
    void DropUnopenedFile();
    // Takes the bytes the file failed to store after all out of the counts;
    // false (logged) when there were any.
    bool CountLost();
    // Writes out the bytes held, then CountLost.
    bool SyncFile();
    // Stores the sample bytes as the format wants them; bytes stored.
    unsigned long WriteSamples(const unsigned char* data, unsigned long bytes);
    // Fills header with the header bytes of the current format; its size.
    size_t BuildHeader(unsigned char* header) const;
    // Close and Flush: ends the file, drops the queued events and reports
    // OUTMSG_CLOSE for an open destination (after OUTMSG_STOP, param 1,
    // when flushed).
    int EndAndClose(bool flushed);
    bool IsAu() const { return m_dwFlags == FORMAT_SND; }
    bool IsAu16() const { return IsAu() && m_format.wBitsPerSample == 16; }
    bool IsAu8Linear() const;

    CZelPathComponent m_path;
    CBufferedFile m_file;
    unsigned long m_dwFlags;
    bool m_bNameSet;
    bool m_bPadded;  // the pad byte after odd data is in the file
    bool m_bCreated = false;  // the file did not exist before CreateFile made it
    uint32_t m_dwPadBits = 0;
};

#endif
