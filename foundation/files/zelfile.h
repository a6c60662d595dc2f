#ifndef ZEL_FILE_H
#define ZEL_FILE_H

// CZelFileAbstract and CZelFile: a thin file object over stdio with open
// mode flags and a text mode that turns CR LF into LF on reading and LF
// into CR LF on writing. Every operation on a closed file fails (0, -1 or
// false) instead of reaching stdio.

#include <cstdio>

#include "platform/zelresult.h"
#include "strings/zelstring.h"

// Bits of the open mode.
enum : unsigned {
    ZELFILE_WRITE = 0x0001,      // write only
    ZELFILE_READWRITE = 0x0002,  // read and write
    ZELFILE_TEXT = 0x4000,
    ZELFILE_BINARY = 0x8000,
};

class CZelFileAbstract {
public:
    CZelFileAbstract() = default;
    virtual ~CZelFileAbstract() = default;
    CZelFileAbstract(const CZelFileAbstract&) = delete;
    CZelFileAbstract& operator=(const CZelFileAbstract&) = delete;

    virtual bool Open(const char* path, unsigned mode);
    virtual bool Close() = 0;
    virtual bool Flush() = 0;
    virtual long GetPosition() = 0;
    virtual int SeekToBegin() { return Seek(0, SEEK_SET); }
    virtual int SeekToEnd() { return Seek(0, SEEK_END); }
    virtual CZelString GetFilePath() const { return m_strPath; }
    virtual void SetLength(long) {}
    virtual unsigned Read(void* buffer, unsigned bytes) = 0;
    virtual unsigned Read(void* buffer, unsigned size, unsigned count) = 0;
    virtual unsigned Write(const void* data, unsigned bytes) = 0;
    virtual unsigned Write(const void* data, unsigned size, unsigned count) = 0;
    virtual int Seek(long offset, int whence) = 0;
    virtual bool IsClosed() const = 0;
    virtual long GetLength() = 0;
    virtual bool IsEOF() = 0;

protected:
    CZelString m_strPath;
    FILE* m_lpFile = nullptr;
    unsigned m_dwFlags = 0;
};

class CZelFile : public CZelFileAbstract {
public:
    CZelFile() = default;
    CZelFile(const char* path, unsigned mode) { Open(path, mode); }
    ~CZelFile() override { Close(); }

    // The stdio mode string for an open mode ("rb", "wt", "a+b", ...).
    static CZelString ModeString(unsigned mode);

    // Opens path for reading only when it is a regular file (symbolic
    // links followed). A FIFO, a device, a socket or a directory is
    // refused at once with errno EINVAL, before anything would wait for a
    // writer or read without end. OpenRegularDescriptor gives the file
    // descriptor (O_CLOEXEC, blocking), OpenRegular a stdio stream of the
    // read mode ("r", "rb", "rt"); both give ZEL_FAILED or null on failure.
    static int OpenRegularDescriptor(const char* path);
    static FILE* OpenRegular(const char* path, const char* mode);
    // What an open failure's errno says, for a log line.
    static const char* OpenErrorText(int error);

    // Null path: false and nothing changes. Otherwise closes what is open
    // and opens path; the path is kept even when that fails. A read-only
    // mode opens regular files only (OpenRegular).
    bool Open(const char* path, unsigned mode) override;
    // False when stdio reports an error while flushing the file's data.
    bool Close() override;
    bool Flush() override;
    // GetPosition, Seek and GetLength: as ftell and fseek, ZEL_FAILED
    // without an open file.
    long GetPosition() override;
    CZelString GetFilePath() const override { return m_strPath; }
    unsigned Read(void* buffer, unsigned bytes) override { return Read(buffer, 1, bytes); }
    // Whole items read; in text mode a CR before LF is dropped and the byte
    // 0x16 ends the read.
    unsigned Read(void* buffer, unsigned size, unsigned count) override;
    unsigned Write(const void* data, unsigned bytes) override { return Write(data, 1, bytes); }
    // Whole items consumed; in text mode LF is written as CR LF and the
    // byte 0x16 ends the write.
    unsigned Write(const void* data, unsigned size, unsigned count) override;
    int Seek(long offset, int whence) override;
    bool IsClosed() const override { return m_lpFile == nullptr; }
    long GetLength() override;
    bool IsEOF() override;

private:
    unsigned ReadText(unsigned char* buffer, unsigned long bytes);
    unsigned WriteText(const unsigned char* data, unsigned long bytes);
};

#endif
