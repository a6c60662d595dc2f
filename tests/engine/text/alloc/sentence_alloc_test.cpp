// Copies of module sentences when array allocations fail: whatever fails,
// the copy keeps no pointer into the module's memory and nothing leaks
// (the AddressSanitizer build checks the leaks).

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

#include "engine/text/module_sentence.h"
#include "text/sentence.h"

namespace {

// 0: no failure; n: the n-th array allocation from now on fails.
thread_local long t_failIn = 0;

}  // namespace

void* operator new[](std::size_t size)
{
    if (t_failIn > 0 && --t_failIn == 0)
        throw std::bad_alloc();
    void* block = std::malloc(size ? size : 1);
    if (!block)
        throw std::bad_alloc();
    return block;
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    try {
        return operator new[](size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void operator delete[](void* block) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { std::free(block); }

namespace {

zeltest::ModuleSentence MakeModule()
{
    std::vector<zeltest::ModulePhoneme> phonemes(4);
    for (size_t i = 0; i < phonemes.size(); ++i) {
        phonemes[i].name = i == 0 || i == 3 ? "_" : "ab";
        phonemes[i].tags = {"mrk=1", "out=1"};
        phonemes[i].pitch = {{0, 100}, {100, 120}};
        phonemes[i].withInfo = true;
        phonemes[i].infoText = "x";
    }
    return zeltest::ModuleSentence(phonemes);
}

}  // namespace

TEST(SentenceAlloc, FailedCopyPhonemeLeavesNothingInTheSource)
{
    zeltest::ModuleSentence module = MakeModule();
    int failedCopies = 0;
    for (long n = 1;; ++n) {
        SCOPED_TRACE(n);
        tagTTSPhoneme* copy = CSentence::AllocPhoneme(4);
        ASSERT_NE(copy, nullptr);
        t_failIn = n;
        int rc = CSentence::CopyPhoneme(copy, &module.Phoneme(0), 4);
        bool failed = t_failIn == 0;
        t_failIn = 0;
        EXPECT_FALSE(module.ReachedFrom(copy, 4));
        if (rc == 0)
            ++failedCopies;
        EXPECT_EQ(CSentence::DeletePhoneme(copy, 4), 1);
        if (!failed)
            break;
    }
    EXPECT_GT(failedCopies, 0) << "some failure hit a name";
}

TEST(SentenceAlloc, SentenceIsWholeOrEmptyWhateverFails)
{
    zeltest::ModuleSentence module = MakeModule();
    int empty = 0, partial = 0;
    for (long n = 1;; ++n) {
        SCOPED_TRACE(n);
        t_failIn = n;
        CSentence sentence(module.Record(), 20, 30);
        bool failed = t_failIn == 0;
        t_failIn = 0;
        EXPECT_FALSE(module.ReachedFrom(sentence.lpPhonemes, sentence.dwPhonemeCount));
        if (sentence.m_nEmpty == -1) {
            ++empty;
            EXPECT_EQ(sentence.dwPhonemeCount, 0u);
            EXPECT_EQ(sentence.lpPhonemes, nullptr);
        } else {
            ASSERT_EQ(sentence.dwPhonemeCount, 4u);
            for (int i = 0; i < 4; ++i) {
                ASSERT_NE(sentence.GetPhoName(i), nullptr);
                const tagTTSPhoneme* p = sentence.GetPhoneme(i);
                EXPECT_EQ(p->lpPitch == nullptr, p->dwPitchCount == 0);
                EXPECT_EQ(p->lpTags == nullptr, p->dwTagCount == 0);
                if (p->dwTagCount != 2 || p->dwPitchCount != 2)
                    ++partial;
            }
        }
        if (!failed)
            break;
    }
    EXPECT_GT(empty, 0);
    EXPECT_GT(partial, 0) << "a failed tag or pitch copy leaves that part empty";
}
