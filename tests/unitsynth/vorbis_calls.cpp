#include "vorbis_calls.h"

#include <dlfcn.h>

#include <cstdlib>
#include <mutex>
#include <set>

#define OV_EXCLUDE_STATIC_CALLBACKS
#include <vorbis/vorbisfile.h>

// gcc names AddressSanitizer with a macro, clang as a feature.
#if defined(__SANITIZE_ADDRESS__)
#define ZEL_LEAK_CHECK 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZEL_LEAK_CHECK 1
#endif
#endif

#if defined(ZEL_LEAK_CHECK)
#include <sanitizer/lsan_interface.h>
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*)(const volatile void*, size_t),
                                                         void (*)(const volatile void*));
#endif

namespace {

#if defined(ZEL_LEAK_CHECK)
// The installed library loses a few bytes when it fails to open some
// malformed streams (a chained stream whose later link is broken). What a
// failed open leaves allocated is left out of the leak check, and nothing
// else: a decoder the program opened and never cleared is still a leak.
// The allocator's hooks note, for the thread that is opening, the blocks
// allocated and not yet freed; they must not allocate.
struct OpenAllocations {
    static const size_t kMax = 4096;
    bool noting;
    size_t count;
    const volatile void* blocks[kMax];
};
thread_local OpenAllocations t_Open;

void note_allocation(const volatile void* block, size_t)
{
    OpenAllocations& open = t_Open;
    // Past kMax nothing more is noted: such blocks stay in the leak check.
    if (open.noting && open.count < OpenAllocations::kMax)
        open.blocks[open.count++] = block;
}

void note_free(const volatile void* block)
{
    OpenAllocations& open = t_Open;
    if (!open.noting)
        return;
    for (size_t i = 0; i < open.count; ++i) {
        if (open.blocks[i] == block) {
            open.blocks[i] = open.blocks[--open.count];
            return;
        }
    }
}

void start_noting()
{
    static const bool installed = __sanitizer_install_malloc_and_free_hooks(note_allocation, note_free) != 0;
    (void)installed;
    t_Open.count = 0;
    t_Open.noting = true;
}

void stop_noting(bool opened)
{
    t_Open.noting = false;
    if (!opened) {
        for (size_t i = 0; i < t_Open.count; ++i)
            __lsan_ignore_object(const_cast<const void*>(t_Open.blocks[i]));
    }
    t_Open.count = 0;
}
#else
void start_noting() {}
void stop_noting(bool) {}
#endif

struct Watch {
    std::mutex mutex;
    zeltest::VorbisCallCounts calls;
    std::set<const OggVorbis_File*> open;
    int opening = 0; // ov_open_callbacks running, which clears what it does not open
    int seekError = 0;
    long readError = 0;
};

Watch& watch()
{
    static Watch* instance = new Watch; // never destroyed: decoders may close at exit
    return *instance;
}

// The library's own function of that name.
template <class Function>
Function next(const char* name)
{
    void* symbol = dlsym(RTLD_NEXT, name);
    if (!symbol)
        std::abort();
    return reinterpret_cast<Function>(symbol);
}

} // namespace

namespace zeltest {

VorbisCallCounts VorbisCalls()
{
    std::lock_guard<std::mutex> lock(watch().mutex);
    VorbisCallCounts calls = watch().calls;
    calls.open = watch().open.size();
    return calls;
}

void ResetVorbisCalls()
{
    std::lock_guard<std::mutex> lock(watch().mutex);
    watch().calls = VorbisCallCounts();
    watch().seekError = 0;
    watch().readError = 0;
}

void FailNextVorbisSeek(int error)
{
    std::lock_guard<std::mutex> lock(watch().mutex);
    watch().seekError = error;
}

void FailNextVorbisRead(long error)
{
    std::lock_guard<std::mutex> lock(watch().mutex);
    watch().readError = error;
}

} // namespace zeltest

extern "C" int ov_open_callbacks(void* source, OggVorbis_File* decoder, const char* initial, long initialLength,
                                 ov_callbacks callbacks)
{
    static auto library = next<int (*)(void*, OggVorbis_File*, const char*, long, ov_callbacks)>("ov_open_callbacks");
    {
        std::lock_guard<std::mutex> lock(watch().mutex);
        ++watch().opening;
    }
    start_noting();
    int result = library(source, decoder, initial, initialLength, callbacks);
    stop_noting(result == 0);
    std::lock_guard<std::mutex> lock(watch().mutex);
    --watch().opening;
    if (result == 0) {
        ++watch().calls.opens;
        watch().open.insert(decoder);
    } else {
        ++watch().calls.failedOpens;
    }
    return result;
}

extern "C" int ov_clear(OggVorbis_File* decoder)
{
    static auto library = next<int (*)(OggVorbis_File*)>("ov_clear");
    {
        std::lock_guard<std::mutex> lock(watch().mutex);
        if (watch().open.erase(decoder) != 0)
            ++watch().calls.clears;
        else if (watch().opening == 0)
            ++watch().calls.strayClears;
    }
    return library(decoder);
}

extern "C" int ov_pcm_seek(OggVorbis_File* decoder, ogg_int64_t position)
{
    static auto library = next<int (*)(OggVorbis_File*, ogg_int64_t)>("ov_pcm_seek");
    {
        std::lock_guard<std::mutex> lock(watch().mutex);
        ++watch().calls.seeks;
        if (int error = watch().seekError) {
            watch().seekError = 0;
            return error;
        }
    }
    return library(decoder, position);
}

extern "C" long ov_read(OggVorbis_File* decoder, char* buffer, int length, int bigEndian, int wordSize, int isSigned,
                        int* section)
{
    static auto library = next<long (*)(OggVorbis_File*, char*, int, int, int, int, int*)>("ov_read");
    {
        std::lock_guard<std::mutex> lock(watch().mutex);
        ++watch().calls.reads;
        if (long error = watch().readError) {
            watch().readError = 0;
            return error;
        }
    }
    return library(decoder, buffer, length, bigEndian, wordSize, isSigned, section);
}
