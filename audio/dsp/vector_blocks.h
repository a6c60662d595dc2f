#ifndef ZEL_AUDIO_VECTOR_BLOCKS_H
#define ZEL_AUDIO_VECTOR_BLOCKS_H

// Runs op(i) for every i below count in blocks of a fixed length: a loop
// of known length with no remainder is one the compiler turns into vector
// code at the optimisation levels of every build. What is left after the
// last whole block goes one by one. op must not depend on other indexes.

#include <cstddef>

const size_t kVectorBlock = 32;

template <class Op>
inline void ForEachInBlocks(size_t count, Op op)
{
    size_t i = 0;
    for (; count - i >= kVectorBlock; i += kVectorBlock) {
        for (size_t j = 0; j < kVectorBlock; ++j)
            op(i + j);
    }
    for (; i < count; ++i)
        op(i);
}

#endif
