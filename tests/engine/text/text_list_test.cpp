/*
 * Tests CListText, the queue of texts between the caller and the engine. AddTail numbers texts
 * from 0 and refuses nullptr. GetProcessedText and GetNext delete the texts they leave behind, and
 * RemoveAll or the destructor deletes the rest, which completes the request each deleted text
 * carried. PreProcessText takes one new first chunk per call through the preprocessor chain, puts
 * the chunks in its place and converts each to 8-bit; the last chunk carries the completion, so it
 * is completed once, when that chunk leaves the queue.
 */
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "text/text.h"
#include "text/text_list.h"
#include "text/text_prepro.h"
#include "engine/support/text_support.h"

using zeltest::Chars;

namespace {

// The queue owns and deletes the text; CHUNK_WHOLE by default makes it a first chunk, which
// PreProcessText needs.
CText* NewText(const char* chars, uint32_t state = CText::STATE_NEW, uint16_t chunkFlags = CText::CHUNK_WHOLE)
{
    CText* t = new CText(-1);
    EXPECT_TRUE(t->CreateText(chars, ZELTTS_TXT_TAGS));
    t->m_dwState = state;
    t->m_wChunkFlags = chunkFlags;
    return t;
}

// The test keeps its own reference, so the completion can still be checked after the queue deletes
// the text.
CZelCompletionPtr Attach(CText* t)
{
    t->m_lpSignal = std::make_shared<CZelCompletion>();
    return t->m_lpSignal;
}

// Completed once with result 0: a later completion does not count.
void ExpectCompletedOnce(const CZelCompletionPtr& completion)
{
    EXPECT_TRUE(completion->IsComplete());
    EXPECT_EQ(completion->GetResult(), 0);
    EXPECT_FALSE(completion->Complete(42));
}

// The instance's chain: "Vce", then the script preprocessor.
class Chain {
public:
    // The list holds raw pointers; m_owned keeps the preprocessors alive for as long as the list
    // is used.
    Chain()
    {
        for (const char* name : {"Vce", "AlrArEn"}) {
            m_owned.emplace_back(CreatePrepro(name));
            m_list.AddTail(m_owned.back().get());
        }
    }
    CZelListPointer* list() { return &m_list; }

private:
    std::vector<std::unique_ptr<CTextPrepro>> m_owned;
    CZelListPointer m_list;
};

std::vector<CText*> Contents(CListText& queue)
{
    std::vector<CText*> texts;
    for (list_item* p = queue.GetHeadPosition(); p; p = p->next)
        texts.push_back(static_cast<CText*>(p->data));
    return texts;
}

}  // namespace

TEST(CListText, SerialsAndRemoveAll)
{
    CListText queue;
    EXPECT_FALSE(queue.AddTail(nullptr));
    CText* a = NewText("a");
    CText* b = NewText("b");
    CText* c = NewText("c");
    auto first = Attach(a);
    auto third = Attach(c);
    for (CText* t : {a, b, c})
        ASSERT_TRUE(queue.AddTail(t));
    // Serials follow the order of AddTail; after RemoveAll numbering starts over at 0.
    EXPECT_EQ(a->m_dwSerial, 0u);
    EXPECT_EQ(b->m_dwSerial, 1u);
    EXPECT_EQ(c->m_dwSerial, 2u);

    queue.RemoveAll();
    EXPECT_TRUE(queue.IsEmpty());
    ExpectCompletedOnce(first);
    ExpectCompletedOnce(third);

    CText* next = NewText("d");
    queue.AddTail(next);
    EXPECT_EQ(next->m_dwSerial, 0u);
}

TEST(CListText, GetProcessedTextDropsFinishedTexts)
{
    CListText queue;
    EXPECT_EQ(queue.GetProcessedText(), nullptr);

    CText* done = NewText("done", CText::STATE_FINISHED);
    auto completion = Attach(done);
    queue.AddTail(done);
    queue.AddTail(NewText("done too", CText::STATE_FINISHED));
    CText* ready = NewText("ready", CText::STATE_PREPROCESSED);
    queue.AddTail(ready);
    queue.AddTail(NewText("new"));

    // The two finished texts at the head are deleted before the preprocessed one is found: the
    // count drops from 4 to 2.
    EXPECT_EQ(queue.GetProcessedText(), ready);
    EXPECT_EQ(queue.GetCount(), 2);
    ExpectCompletedOnce(completion);

    // An inserted text is still handed out; only a finished one is dropped.
    ready->m_dwState = CText::STATE_INSERTED;
    EXPECT_EQ(queue.GetProcessedText(), ready);
    ready->m_dwState = CText::STATE_FINISHED;
    EXPECT_EQ(queue.GetProcessedText(), nullptr);  // the head is new
    EXPECT_EQ(queue.GetCount(), 1);
}

TEST(CListText, Cursor)
{
    CListText queue;
    // A non-null value shows that GetNext writes nullptr when the queue is empty.
    CText* t = reinterpret_cast<CText*>(1);
    EXPECT_FALSE(queue.GetNext(t));
    EXPECT_EQ(t, nullptr);
    EXPECT_FALSE(queue.GetCurrent(t));

    CText* a = NewText("a");
    CText* b = NewText("b");
    auto completion = Attach(a);
    queue.AddTail(a);
    queue.AddTail(b);
    ASSERT_TRUE(queue.GetNext(t));
    EXPECT_EQ(t, a);
    ASSERT_TRUE(queue.GetCurrent(t));
    EXPECT_EQ(t, a);

    // Moving on deletes the text left behind, which ends its request.
    ASSERT_TRUE(queue.GetNext(t));
    EXPECT_EQ(t, b);
    EXPECT_EQ(queue.GetCount(), 1);
    ExpectCompletedOnce(completion);

    EXPECT_FALSE(queue.GetNext(t));
    EXPECT_EQ(t, nullptr);
    EXPECT_TRUE(queue.IsEmpty());
    EXPECT_FALSE(queue.GetCurrent(t));
}

TEST(CListText, NothingNewToPreprocess)
{
    Chain chain;
    CListText queue;
    // A null catalogue and voice are enough, as nothing new here is a first chunk.
    EXPECT_FALSE(queue.PreProcessText(chain.list(), nullptr, nullptr));
    queue.AddTail(NewText("ready", CText::STATE_PREPROCESSED));
    queue.AddTail(NewText("not a first chunk", CText::STATE_NEW, CText::CHUNK_LAST));
    EXPECT_FALSE(queue.PreProcessText(chain.list(), nullptr, nullptr));
}

// One text through the chain: cut at its voice tag and at its change of
// script, every chunk converted, the completion carried by the last chunk
// and completed once, when that chunk leaves the queue.
TEST(CListText, PreprocessAndFinishOneText)
{
    Chain chain;
    CListText queue;
    CText* text = NewText("Hello \\vce=speaker=x\\World \xC7\xE1");
    text->m_dwLeadingSilence = 70;
    text->m_dwTrailingSilence = 80;
    auto completion = Attach(text);
    queue.AddTail(text);
    CText* behind = NewText("Behind");
    queue.AddTail(behind);

    ASSERT_TRUE(queue.PreProcessText(chain.list(), nullptr, nullptr));
    std::vector<CText*> texts = Contents(queue);
    ASSERT_EQ(texts.size(), 4u);
    const char* chars[] = {"Hello ", "\\vce=speaker=x\\World ", "\xC7\xE1"};
    const uint16_t flags[] = {CText::CHUNK_FIRST, 0, CText::CHUNK_LAST};
    // Byte offsets in the whole text: "Hello " is 6 bytes and the tag with "World " is 21, so the
    // Arabic chunk starts at 6 + 21 = 27.
    const uint32_t offsets[] = {0, 6, 27};
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(Chars(*texts[i]), chars[i]);
        EXPECT_STREQ(texts[i]->m_strText, chars[i]);
        EXPECT_EQ(texts[i]->m_wChunkFlags, flags[i]);
        EXPECT_EQ(texts[i]->m_dwOffset, offsets[i]);
        EXPECT_EQ(texts[i]->m_dwState, CText::STATE_PREPROCESSED);
        EXPECT_EQ(texts[i]->m_lpSignal != nullptr, i == 2);
    }
    EXPECT_EQ(texts[0]->m_dwLeadingSilence, 70u);
    EXPECT_EQ(texts[2]->m_dwTrailingSilence, 80u);
    EXPECT_EQ(texts[3], behind);
    // One call preprocesses one text; the one behind it waits for the next call.
    EXPECT_EQ(behind->m_dwState, CText::STATE_NEW);

    // Each chunk must be finished and dropped in turn; the completion fires only when the last one
    // goes.
    for (size_t i = 0; i < 3; ++i) {
        ASSERT_EQ(queue.GetProcessedText(), texts[i]);
        EXPECT_FALSE(completion->IsComplete());
        texts[i]->m_dwState = CText::STATE_FINISHED;
    }
    EXPECT_EQ(queue.GetProcessedText(), nullptr);
    ExpectCompletedOnce(completion);

    // The next text is preprocessed by the next call.
    ASSERT_TRUE(queue.PreProcessText(chain.list(), nullptr, nullptr));
    EXPECT_EQ(queue.GetProcessedText(), behind);
    EXPECT_STREQ(behind->m_strText, "Behind");
}

TEST(CListText, ResetAndCloseCompleteChunks)
{
    for (bool close : {false, true}) {
        SCOPED_TRACE(close ? "close" : "reset");
        Chain chain;
        auto queue = std::make_unique<CListText>();
        CText* text = NewText("a \\vce=voice=b\\c");
        auto completion = Attach(text);
        queue->AddTail(text);
        ASSERT_TRUE(queue->PreProcessText(chain.list(), nullptr, nullptr));
        EXPECT_EQ(queue->GetCount(), 2);
        EXPECT_FALSE(completion->IsComplete());
        // Destroying the queue and RemoveAll both delete the chunks, and the last chunk's
        // completion must be completed once either way.
        if (close)
            queue.reset();
        else
            queue->RemoveAll();
        ExpectCompletedOnce(completion);
    }
}

TEST(CListText, WithoutPreprocessorsTextsPassWhole)
{
    CListText queue;
    CText* text = new CText(-1);
    ASSERT_TRUE(text->CreateText(u"wide", ZELTTS_TXT_UNICODE));
    text->m_wChunkFlags = CText::CHUNK_WHOLE;
    queue.AddTail(text);
    // With no chain the text passes whole, and its units are still converted to the 8-bit form.
    ASSERT_TRUE(queue.PreProcessText(nullptr, nullptr, nullptr));
    EXPECT_EQ(queue.GetProcessedText(), text);
    EXPECT_STREQ(text->m_strText, "wide");
    EXPECT_EQ(text->m_dwEncoding, 1u);
    EXPECT_EQ(text->m_dwModuleFlags, 1u);  // tags off, running text
}
