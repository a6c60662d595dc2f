#ifndef ZEL_AUDIO_BUFFERED_FILE_H
#define ZEL_AUDIO_BUFFERED_FILE_H

// CBufferedFile: the file under the audio-file destination, appended to
// through a buffer so that a text costs a system call per BUFFER_SIZE
// bytes instead of one per synthesis step.
//
// Bytes are only held while the file system, and the process's limit on
// file sizes, leave more than LOW_ROOM bytes to spare; nearer the limit
// every append goes straight to the file, so a full disk still shows in
// the very append that hits it. The room is asked of the system when data
// first comes and then once per RECHECK_BYTES appended (every append once
// it runs low), not at every append. Should a write of held bytes fail all
// the same (another writer filled the disk meanwhile), those bytes are
// counted as lost for the caller to report, and from then on nothing is
// held.
//
// The file is opened without blocking: a FIFO that no process reads is
// refused at once instead of holding the engine thread until one comes.
// A write that cannot go on at once (a FIFO whose reader is slow or has
// stopped) waits until it can, or until the destination gives up
// (out_give_up.h); what was not written then counts as not stored.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>

#include "output/out_give_up.h"
#include "strings/zelstring.h"

class CBufferedFile {
public:
    static constexpr size_t BUFFER_SIZE = 32768;
    static constexpr uint64_t RECHECK_BYTES = 1u << 20;
    static constexpr uint64_t LOW_ROOM = 1u << 20;

    CBufferedFile();
    // Writes what is held and closes the file.
    ~CBufferedFile();
    CBufferedFile(const CBufferedFile&) = delete;
    CBufferedFile& operator=(const CBufferedFile&) = delete;

    // Creates (or empties) path as fopen "wb" does; dir names the directory
    // whose file system holds it. False when the file cannot be created,
    // also for a FIFO that no process reads.
    bool Create(const CZelString& path, const CZelString& dir);
    // The waits of the writes give up when it says so; null: never.
    void SetGiveUp(COutGiveUp* giveUp) { m_lpGiveUp = giveUp; }
    // A write was given up since the file was created.
    bool IsGivenUp() const { return m_bGivenUp; }
    bool IsOpen() const { return m_lpFile != nullptr; }

    // Appends bytes at the end of the file; returns how many are stored or
    // held, fewer than given when the file system is full.
    size_t Append(const unsigned char* data, size_t bytes);
    // Writes the held bytes; false when some of them did not reach the file.
    bool Flush();
    // Bytes an earlier Append took that did not reach the file; counted
    // once: the count starts again from 0.
    uint64_t TakeLost();
    // Writes bytes at the start of the file, after the held bytes have gone
    // out, and returns to its end; false when anything failed.
    bool WriteAtStart(const unsigned char* data, size_t bytes);
    // Writes what is held and closes; false when either failed. Nothing
    // happens without an open file.
    bool Close();

    // The free bytes of the file system as zelGetDeviceFreeSpace counts
    // them, less what was appended since the system was last asked; 0
    // without an open file.
    uint64_t GetFreeSpace();

private:
    // Asks the system for the room left when the last answer is stale.
    void CheckRoom();
    // Bytes that may still be appended before the limit, as last seen.
    uint64_t Room() const;
    // Writes the bytes, waiting while the file takes none for now; how
    // many reached the file.
    size_t WriteOut(const unsigned char* data, size_t bytes);

    FILE* m_lpFile;
    COutGiveUp* m_lpGiveUp = nullptr;
    bool m_bGivenUp = false;
    CZelString m_strDir;
    std::unique_ptr<unsigned char[]> m_Buffer;
    size_t m_nHeld;
    uint64_t m_qwEnd;         // length of the file with the held bytes
    uint64_t m_qwLost;
    bool m_bFailed;           // a write of held bytes failed: hold nothing more
    bool m_bRoomKnown;
    uint64_t m_qwFreeSeen;    // free bytes at the last look
    uint64_t m_qwRoomSeen;    // room at the last look
    uint64_t m_qwSinceLook;   // bytes appended since
};

#endif
