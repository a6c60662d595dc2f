// The output destinations' results that the engine hands on to its caller
// as they are must keep the values of the library's codes of the same
// meaning: checked when this file compiles.

#include <zeltts/zeltts.h>

#include "output/out_result.h"

static_assert(OUT_E_BUSY == E_ZELTTS_BUSY, "a destination that is busy");
static_assert(OUT_E_FAILED == E_ZELTTS_FAILED, "a destination that failed");
static_assert(OUT_E_INVALIDARG == E_ZELTTS_INVALIDARG, "a destination refusing its arguments");
static_assert(OUT_E_FILE == E_ZELTTS_FILEERROR, "an output file that cannot be created");
static_assert(OUT_E_NOTIMPL == E_ZELTTS_NOTIMPLEMENTED, "what a destination does not offer");
