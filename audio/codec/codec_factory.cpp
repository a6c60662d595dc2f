// CreateCodec, apart from the Codec base so that the coders, which build on
// the base, and the one place that knows them all do not include each other.

#include "codec/codec.h"

#include <new>

#include "codec/coder_adpcm.h"
#include "codec/coder_g711.h"
#include "codec/coder_linear.h"

Codec* CreateCodec(CodecType type)
{
    switch (type) {
    case CodecType::Coder8Lin:
        return new (std::nothrow) Coder8Lin();
    case CodecType::CoderPCM:
        return new (std::nothrow) CoderPCM();
    case CodecType::CoderALaw:
        return new (std::nothrow) CoderALaw();
    case CodecType::CoderMULaw:
        return new (std::nothrow) CoderMULaw();
    case CodecType::CoderAdpcm:
        return new (std::nothrow) CoderAdpcm();
    }
    return nullptr;
}
