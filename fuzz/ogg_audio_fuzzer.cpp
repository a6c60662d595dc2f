// Feeds the Ogg Vorbis audio sources of the plug-in with one stream, in
// its three stored forms: a plain ".ogg" file, a scrambled ".vco" file and
// an in-memory image. Samples are read at the start, in the middle, at
// and past the end, also from a source that refused the stream. The page
// checksums are set right before the stream is stored, so that mutated
// pages reach the decoder instead of being dropped by the page check.
// Every decoder the sources open must be cleared exactly once (the calls
// into libvorbisfile are watched; what the library itself loses when it
// fails to open a stream is left out of the leak check there).

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "audio_reads.h"
#include "fuzz_support.h"
#include "unitsynth/ogg_bytes.h"
#include "unitsynth/vorbis_calls.h"
#include "sources/vorbis_file.h"
#include "sources/vorbis_mem.h"
#include "sources/vorbis_scramble.h"

namespace {

const size_t kMaxInput = 128 * 1024;

void ReadEdges(AudioInHandler& audio)
{
    const unsigned starts[] = {0, 1, 4000, 0x7FFFFFFFu, 0xFFFFFFFFu};
    zelfuzz::ReadAt(audio, starts);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    zelfuzz::BeginInput();
    if (size > kMaxInput)
        return 0;
    std::vector<unsigned char> stream(data, data + size);
    zeltest::FixOggChecksums(stream.data(), stream.size());

    std::string plain = zelfuzz::WriteFile("voice.ogg", stream.data(), stream.size());
    {
        CVorbisFile audio(plain.c_str());
        ReadEdges(audio);
    }

    std::vector<unsigned char> scrambled = stream;
    vorbis_scramble(scrambled.data(), scrambled.size(), 0);
    std::string path = zelfuzz::WriteFile("voice.vco", scrambled.data(), scrambled.size());
    {
        CVorbisFile audio(path.c_str());
        ReadEdges(audio);
    }

    {
        CVorbisMem audio(stream.data(), static_cast<unsigned>(stream.size()));
        ReadEdges(audio);
    }
    // Every decoder the sources opened was cleared, once.
    zeltest::VorbisCallCounts calls = zeltest::VorbisCalls();
    if (calls.open != 0 || calls.strayClears != 0)
        __builtin_trap();
    return 0;
}
