// Language-module binding: the sentence protocol of a chunk under each
// module behaviour, where the chunk's completion goes, and how sentences are
// fitted to their chunk (text marks, offsets, silences).

#include "engine/voice/nlp_fixture.h"

#include <string>
#include <vector>

#include "text/sentence.h"

namespace {

using zeltest::NlpFixture;

// Joins the phoneme names with single spaces. A null sentence, or one with zero phonemes, gives
// "", which the tables use to mean no sentence.
std::string Names(const CSentence* s)
{
    std::string names;
    for (uint32_t i = 0; s && i < s->dwPhonemeCount; ++i)
        names += (i ? " " : "") + std::string(s->lpPhonemes[i].lpName);
    return names;
}

class NlpProcess : public NlpFixture {
protected:
    // The base SetUp runs first, so the journal is clean before Configure and LoadNlp. The ASSERT
    // stops the test if loading fails.
    void SetUp() override
    {
        NlpFixture::SetUp();
        Configure();
        m_nlp = LoadNlp();
        ASSERT_TRUE(m_nlp);
    }

    // One Process call: its result and the sentence, owned by the test.
    struct Result {
        int rc;
        std::unique_ptr<CSentence> sentence;
    };
    // The test owns and frees whatever sentence Process hands back. Process is expected to write
    // the out pointer on every path, including when there is no sentence.
    Result Next()
    {
        CSentence* s = reinterpret_cast<CSentence*>(this);  // must be overwritten
        int rc = m_nlp->Process(&s);
        return Result{rc, std::unique_ptr<CSentence>(s)};
    }

    std::unique_ptr<CNlp> m_nlp;
};

// Process results of one chunk, in order: result and phoneme names ("" for
// no sentence).
struct Expect {
    int rc;
    const char* names;
};

struct ScriptCase {
    const char* name;
    const char* script;
    const char* text;
    std::vector<Expect> results;  // the last one returns 3
    int lastError;                // GetLastError() after the chunk
    // How many TTSNLP_phonetizeTextToken calls the chunk makes.
    size_t phonetizeCalls;
};

TEST_F(NlpProcess, ScriptsAgainstProcessResults)
{
    const ScriptCase cases[] = {
        {"more sentences, then the last", "", "Ab. Cd.", {{0, "_ a b _"}, {3, "_ c d _"}}, 3, 2},
        {"a single last sentence", "", "Hi", {{3, "_ h i _"}}, 3, 1},
        {"no sentence at all", "", " ... ", {{3, ""}}, 3, 0},
        {"the module ends after a sentence it did not call the last", "extract 0 1", "Ab.",
         {{0, "_ a b _"}, {3, ""}}, 3, 1},
        {"continuation: each part a sentence", "phonetize 2 2", "Ab cd ef.",
         {{0, "_ a b _"}, {0, "_ c d _"}, {3, "_ e f _"}}, 3, 3},
        {"continuation that ends with nothing", "phonetize 2", "Ab.", {{0, "_ a b _"}, {3, ""}}, 3, 2},
        {"extraction failure ends the chunk", "extract -5", "Ab. Cd.", {{3, ""}}, -5, 0},
        {"extraction failure after a sentence", "extract 0 9", "Ab. Cd. Ef.", {{0, "_ a b _"}, {3, ""}}, 9, 1},
        {"an entry point that fails", "fail TTSNLP_extractNextSentence -9 1", "Ab.", {{3, ""}}, -9, 0},
        {"phonetization failure drops that sentence only", "phonetize -3", "Ab. Cd. Ef.",
         {{0, "_ c d _"}, {3, "_ e f _"}}, 3, 3},
        {"phonetization failure of the last sentence", "phonetize 0 -3", "Ab. Cd.", {{0, "_ a b _"}, {3, ""}},
         3, 2},
        {"failed continuation drops the rest of the sentence", "phonetize 2 -3", "Ab cd. Ef.",
         {{0, "_ a b _"}, {3, "_ e f _"}}, 3, 3},
        {"failures below the bound are passed over", "phonetize -1 -1 -1 -1 -1 -1 -1", "A. B. C. D. E. F. G. H. I.",
         {{0, "_ h _"}, {3, "_ i _"}}, 3, 9},
        {"the bound of consecutive failures ends the chunk", "phonetize -1 -1 -1 -1 -1 -1 -1 -1",
         "A. B. C. D. E. F. G. H. I.", {{3, ""}}, 3, 8},
        {"a null sentence is passed over", "phonetize null", "Ab. Cd.", {{3, "_ c d _"}}, 3, 2},
        {"a sentence without phonemes is passed over", "phonetize empty", "Ab. Cd.", {{3, "_ c d _"}}, 3, 2},
        {"a last sentence without phonemes ends the chunk", "phonetize 0 empty", "Ab. Cd.",
         {{0, "_ a b _"}, {3, ""}}, 3, 2},
        {"another non-negative code is success", "phonetize 1", "Ab.", {{3, "_ a b _"}}, 3, 1},
    };
    // Every case reuses the one loaded instance. Resetting the control clears the previous case's
    // journal and counts first.
    for (const ScriptCase& c : cases) {
        SCOPED_TRACE(c.name);
        m_control->reset();
        ASSERT_EQ(m_control->script(c.script), 0);
        // Not the text's first nor last chunk: the fitting must cope with
        // every sentence shape.
        std::unique_ptr<CText> chunk = MakeChunk(c.text, 0, 40);
        // The binding must move this completion to the last sentence, the one returned with 3, or
        // fire it when no sentence carries it.
        CZelCompletionPtr done = std::make_shared<CZelCompletion>();
        chunk->m_lpSignal = done;
        ASSERT_EQ(m_nlp->InsertText(chunk.get()), 0);
        EXPECT_EQ(m_nlp->GetText(), chunk.get());

        std::unique_ptr<CSentence> last;
        for (size_t i = 0; i < c.results.size(); ++i) {
            SCOPED_TRACE("Process " + std::to_string(i));
            Result r = Next();
            EXPECT_EQ(r.rc, c.results[i].rc);
            EXPECT_EQ(Names(r.sentence.get()), c.results[i].names);
            if (r.sentence) {
                EXPECT_EQ(r.sentence->m_lpText, chunk.get());
                // Only a sentence returned with 3 carries a signal; those returned with 0 have
                // none.
                EXPECT_EQ(r.sentence->m_lpSignal != nullptr, r.rc == 3);
            }
            // Nothing completes the chunk while it goes on.
            if (r.rc == 0) {
                EXPECT_FALSE(done->IsComplete());
            }
            // Only the newest sentence is kept; earlier ones are freed as the loop goes on.
            last = std::move(r.sentence);
        }
        EXPECT_EQ(m_nlp->GetLastError(), c.lastError);
        EXPECT_EQ(JournalCount("TTSNLP_phonetizeTextToken"), c.phonetizeCalls);

        // The chunk is finished and forgotten, its text handle released.
        EXPECT_EQ(chunk->m_dwState, static_cast<uint32_t>(CText::STATE_FINISHED));
        EXPECT_EQ(m_nlp->GetText(), nullptr);
        EXPECT_EQ(chunk->m_lpSignal, nullptr);
        // The module's text and every sentence it made have been released.
        EXPECT_EQ(m_control->live("text"), 0);
        EXPECT_EQ(m_control->live("sentence"), 0);
        // The completion is carried by the last sentence, or already fired.
        if (last) {
            // The last sentence holds the chunk's completion. Destroying it fires the completion,
            // which the check after this block confirms.
            EXPECT_EQ(last->m_lpSignal, done);
            EXPECT_FALSE(done->IsComplete());
            last.reset();
        }
        EXPECT_TRUE(done->IsComplete());

        // Nothing left: the next call says so again.
        Result after = Next();
        EXPECT_EQ(after.rc, 3);
        EXPECT_EQ(after.sentence, nullptr);

        // The instance is not wedged: the next chunk is spoken.
        m_control->reset();
        std::unique_ptr<CText> next = MakeChunk("Zz.");
        ASSERT_EQ(m_nlp->InsertText(next.get()), 0);
        Result z = Next();
        EXPECT_EQ(z.rc, 3);
        EXPECT_EQ(Names(z.sentence.get()), "_ z z _");
    }
}

TEST_F(NlpProcess, BeforeAnyTextAndAfterResetThereIsNoSentence)
{
    // Before any chunk, Process answers 3 with a null sentence.
    Result r = Next();
    EXPECT_EQ(r.rc, 3);
    EXPECT_EQ(r.sentence, nullptr);

    std::unique_ptr<CText> chunk = MakeChunk("Ab. Cd.");
    CZelCompletionPtr done = std::make_shared<CZelCompletion>();
    chunk->m_lpSignal = done;
    ASSERT_EQ(m_nlp->InsertText(chunk.get()), 0);
    ASSERT_EQ(Next().rc, 0);
    // Reset comes after one sentence, while the chunk still has Cd left to give.
    m_nlp->Reset();
    EXPECT_EQ(m_nlp->GetText(), nullptr);
    r = Next();
    EXPECT_EQ(r.rc, 3);
    EXPECT_EQ(r.sentence, nullptr);
    // A reset forgets the chunk: its completion stays with it.
    EXPECT_EQ(chunk->m_lpSignal, done);
    EXPECT_FALSE(done->IsComplete());
    // The module's text lives until the next chunk replaces it.
    EXPECT_EQ(m_control->live("text"), 1);
    std::unique_ptr<CText> next = MakeChunk("Ef.");
    ASSERT_EQ(m_nlp->InsertText(next.get()), 0);
    // Still one live text: inserting the new chunk destroyed the old module text and created a new
    // one.
    EXPECT_EQ(m_control->live("text"), 1);
    EXPECT_TRUE(JournalHas("TTSNLP_destroyText h1 t1 -> 0"));
    EXPECT_EQ(Names(Next().sentence.get()), "_ e f _");
}

TEST_F(NlpProcess, ATextTheModuleRefusesIsNotTaken)
{
    // When createText fails with -2, InsertText returns that code and records it as the last
    // error. The chunk is not taken, and inserting it again succeeds.
    ASSERT_EQ(m_control->script("fail TTSNLP_createText -2 1"), 0);
    std::unique_ptr<CText> chunk = MakeChunk("Ab.");
    EXPECT_EQ(m_nlp->InsertText(chunk.get()), -2);
    EXPECT_EQ(m_nlp->GetLastError(), -2);
    EXPECT_EQ(m_nlp->GetText(), nullptr);
    Result r = Next();
    EXPECT_EQ(r.rc, 3);
    // The poisoned handle the module left is never handed back to it.
    EXPECT_FALSE(JournalHas(" bad "));
    ASSERT_EQ(m_nlp->InsertText(chunk.get()), 0);
    EXPECT_EQ(Names(Next().sentence.get()), "_ a b _");
}

TEST_F(NlpProcess, AChunkThatIsNotEightBitFailsAndIsFinished)
{
    // A UTF-16 chunk that never went through FinalConvert is still accepted by InsertText. The
    // first Process then fails with E_ZELTTS_FAILED, finishes the chunk and fires its completion
    // directly.
    std::unique_ptr<CText> chunk(new CText(-1));
    const char16_t units[] = u"Ab.";
    ASSERT_TRUE(chunk->CreateText(units, ZELTTS_TXT_UNICODE));
    CZelCompletionPtr done = std::make_shared<CZelCompletion>();
    chunk->m_lpSignal = done;
    ASSERT_EQ(m_nlp->InsertText(chunk.get()), 0);
    Result r = Next();
    EXPECT_EQ(r.rc, E_ZELTTS_FAILED);
    EXPECT_EQ(r.sentence, nullptr);
    EXPECT_EQ(chunk->m_dwState, static_cast<uint32_t>(CText::STATE_FINISHED));
    EXPECT_TRUE(done->IsComplete());
    EXPECT_EQ(Next().rc, 3);
}

struct MarkCase {
    uint16_t chunkFlags;
    bool keepBegin, keepEnd;
};

TEST_F(NlpProcess, OnlyTheTextsOwnEndsKeepTheTextMarks)
{
    // CHUNK_WHOLE keeps both text marks, CHUNK_FIRST only the beginning one, CHUNK_LAST only the
    // end one, and 0 neither.
    const MarkCase cases[] = {
        {CText::CHUNK_WHOLE, true, true},
        {CText::CHUNK_FIRST, true, false},
        {CText::CHUNK_LAST, false, true},
        {0, false, false},
    };
    for (const MarkCase& c : cases) {
        SCOPED_TRACE(c.chunkFlags);
        std::unique_ptr<CText> chunk = MakeChunk("Ab. Cd.", c.chunkFlags);
        ASSERT_EQ(m_nlp->InsertText(chunk.get()), 0);
        Result first = Next();
        Result second = Next();
        ASSERT_EQ(first.rc, 0);
        ASSERT_EQ(second.rc, 3);
        ASSERT_TRUE(first.sentence && second.sentence);
        // The beginning mark belongs on the first phoneme of the first sentence, the end mark on
        // the last phoneme of the second. Both of these are pauses.
        const tagTTSPhoneme& begin = first.sentence->lpPhonemes[0];
        const tagTTSPhoneme& end = second.sentence->lpPhonemes[second.sentence->dwPhonemeCount - 1];
        uint32_t beginFlags = TTSNLP_PHO_EVENT_PAUSE | (c.keepBegin ? TTSNLP_PHO_EVENT_TEXTBEGIN : 0);
        uint32_t endFlags = TTSNLP_PHO_EVENT_PAUSE | (c.keepEnd ? TTSNLP_PHO_EVENT_TEXTEND : 0);
        EXPECT_EQ(begin.dwFlags, beginFlags);
        EXPECT_EQ(end.dwFlags, endFlags);
        // The inner ends never carried a mark and still do not.
        EXPECT_EQ(first.sentence->lpPhonemes[first.sentence->dwPhonemeCount - 1].dwFlags,
                  static_cast<uint32_t>(TTSNLP_PHO_EVENT_PAUSE));
        EXPECT_EQ(second.sentence->lpPhonemes[0].dwFlags, static_cast<uint32_t>(TTSNLP_PHO_EVENT_PAUSE));
    }
}

TEST_F(NlpProcess, SentencesOfALaterChunkAreShiftedByItsOffset)
{
    // Worked example with offset 120: "Say hi." is 7 bytes at 120. The two spaces after it are
    // skipped, so "Big  cat", 8 bytes, starts at 120 + 9 = 129.
    std::unique_ptr<CText> chunk = MakeChunk("Say hi.  Big  cat", CText::CHUNK_LAST, 120);
    chunk->m_dwLeadingSilence = 300;
    ASSERT_EQ(m_nlp->InsertText(chunk.get()), 0);
    Result first = Next();
    Result second = Next();
    ASSERT_TRUE(first.sentence && second.sentence);
    EXPECT_EQ(first.sentence->GetByteOffset(), 120u);
    EXPECT_EQ(first.sentence->GetByteLength(), 7u);
    EXPECT_EQ(second.sentence->GetByteOffset(), 129u);
    EXPECT_EQ(second.sentence->GetByteLength(), 8u);
    // Word positions stay relative to the sentence.
    EXPECT_EQ(second.sentence->lpPhonemes[4].wWordPos, 5u);
    // The chunk's leading silence replaces the module's; the trailing one
    // is not set and stays the module's.
    EXPECT_EQ(first.sentence->lpPhonemes[0].dwDuration, 300u);
    // The trailing silence keeps the module's own duration.
    EXPECT_EQ(second.sentence->lpPhonemes[second.sentence->dwPhonemeCount - 1].dwDuration,
              ZELFAKE_NLP_SILENCE_MS);
    // Every sentence takes the chunk's voice.
    EXPECT_EQ(first.sentence->m_lpVoice, chunk->m_lpVoice);
}

TEST_F(NlpProcess, TheModuleGetsTheChunksTextAndFlags)
{
    // Text without ZELTTS_TXT_TAGS adds TTSNLP_TEXT_TAGSOFF. The reading mode is ORed in
    // unchanged.
    const struct {
        unsigned long textFlags;
        uint32_t readingMode;
        unsigned long moduleFlags;
    } cases[] = {
        {ZELTTS_TXT_TAGS, 0, 0},
        {0, 0, TTSNLP_TEXT_TAGSOFF},
        {ZELTTS_TXT_TAGS, TTSNLP_TEXT_LETTER, TTSNLP_TEXT_LETTER},
        {0, TTSNLP_TEXT_WORD, TTSNLP_TEXT_TAGSOFF | TTSNLP_TEXT_WORD},
    };
    for (const auto& c : cases) {
        m_control->reset();
        std::unique_ptr<CText> chunk(new CText(-1));
        ASSERT_TRUE(chunk->CreateText("Hi \\mrk=1\\ there", c.textFlags));
        chunk->m_dwReadingMode = c.readingMode;
        ASSERT_TRUE(chunk->FinalConvert());
        ASSERT_EQ(m_nlp->InsertText(chunk.get()), 0);
        // The module receives the text unchanged, mark included, with the combined flags written
        // in decimal.
        EXPECT_TRUE(JournalHas("\"Hi \\mrk=1\\ there\" flags=" + std::to_string(c.moduleFlags) + " -> 0"))
            << m_control->journal();
    }
}

} // namespace
