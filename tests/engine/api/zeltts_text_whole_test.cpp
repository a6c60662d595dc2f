// A text reaches the language module whole or is refused: 16-bit texts in
// a locale that converts them and in one that does not, lone surrogates,
// a 0 inside a text and empty texts, through every call that takes a text
// (ZelTTS_Speak and ZelTTS_Write, synchronous and asynchronous, and
// ZelTTS_InsertText), from memory and from a text file.

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "engine/support/engine_fixture.h"
#include "engine/support/text_support.h"
#include "engine/support/text_whole_support.h"
#include "engine/support/user_messages.h"
#include "engine/api/zeltts_fixture.h"
#include "support/scoped_locale.h"

namespace {

using zeltest::EngineFixture;
using zeltest::ScopedLocale;
using zeltest::ZelTtsFixture;
using zeltest::UserMessages;
using zeltest::WideBytes;

const std::string kZero(1, '\0');

enum class Call { SpeakSync, SpeakAsync, WriteSync, WriteAsync, Insert };

const char* Name(Call call)
{
    switch (call) {
    case Call::SpeakSync: return "ZelTTS_Speak";
    case Call::SpeakAsync: return "ZelTTS_Speak async";
    case Call::WriteSync: return "ZelTTS_Write";
    case Call::WriteAsync: return "ZelTTS_Write async";
    default: return "ZelTTS_InsertText";
    }
}

const Call kCalls[] = {Call::SpeakSync, Call::SpeakAsync, Call::WriteSync, Call::WriteAsync, Call::Insert};

struct Case {
    const char* what;
    const char* locale;
    unsigned long type;
    std::string bytes;      // the text without its terminator
    bool fromMemory;        // taken from memory
    bool fromFile;          // taken from a file holding the bytes
    std::string module;     // what the language module is given when taken
};

const Case kCases[] = {
    {"accent in C", "C", ZELTTS_TXT_UNICODE, WideBytes(u"Caf\u00e9 world 42."), false, false, ""},
    {"Chinese first in C", "C", ZELTTS_TXT_UNICODE, WideBytes(u"\u4e2d ab."), false, false, ""},
    {"surrogate pair in C", "C", ZELTTS_TXT_UNICODE, WideBytes(u"a\U0001F600b."), false, false, ""},
    {"accent in UTF-8", "C.UTF-8", ZELTTS_TXT_UNICODE, WideBytes(u"Caf\u00e9 world 42."), true, true,
     "Caf\xc3\xa9 world 42."},
    {"Chinese first in UTF-8", "C.UTF-8", ZELTTS_TXT_UNICODE, WideBytes(u"\u4e2d ab."), true, true,
     "\xe4\xb8\xad ab."},
    {"surrogate pair in UTF-8", "C.UTF-8", ZELTTS_TXT_UNICODE, WideBytes(u"a\U0001F600b."), true, true,
     "a\xf0\x9f\x98\x80" "b."},
    {"lone surrogate in UTF-8", "C.UTF-8", ZELTTS_TXT_UNICODE, WideBytes(u"ab\xD800" "cd."), false, false, ""},
    // In memory the 0 is the text's terminator; in a file it would cut
    // the text.
    {"16-bit 0 in the middle", "C", ZELTTS_TXT_UNICODE, WideBytes(u"ab") + kZero + kZero + WideBytes(u"cd."), true,
     false, "ab"},
    {"8-bit 0 in the middle", "C", ZELTTS_TXT_ANSI, "ab" + kZero + "cd.", true, false, "ab"},
    // 8-bit texts reach the module byte for byte, in any locale.
    {"8-bit accent in C", "C", ZELTTS_TXT_ANSI, "Caf\xe9 world 42.", true, true, "Caf\xe9 world 42."},
    // An empty file is refused for being empty.
    {"empty 16-bit text", "C", ZELTTS_TXT_UNICODE, "", true, false, ""},
};

class ZelTtsWholeText : public ZelTtsFixture {
protected:
    void SetUp() override { UseNullSoundCard(); }

    void Listen(const zeltest::ZelTtsApi& tts)
    {
        ASSERT_EQ(tts.ZelTTS_SetCallback(m_handle, reinterpret_cast<void*>(&UserMessages::Callback),
                                         ZELTTS_CB_FUNCTION),
                  0);
        ASSERT_EQ(tts.ZelTTS_SetSettings(m_handle, ZELTTS_PARAM_CBINSTANCE,
                                         reinterpret_cast<unsigned long>(&m_messages)),
                  0);
    }

    // The texts the language module was given in the journal's lines.
    static std::vector<std::string> ModuleTexts(const std::string& journal)
    {
        std::vector<std::string> texts;
        const std::string head = "TTSNLP_createText ";
        for (size_t at = journal.find(head); at != std::string::npos; at = journal.find(head, at + 1)) {
            size_t open = journal.find('"', at);
            size_t close = journal.find("\" flags=", open);
            texts.push_back(journal.substr(open + 1, close - open - 1));
        }
        return texts;
    }

    struct Outcome {
        int rc = 0;
        std::vector<std::string> module;
        bool fileMade = false;
    };

    // Runs the call on text (memory, or the path of a text file) and waits
    // until it is over.
    Outcome Run(const zeltest::ZelTtsApi& tts, Call call, const char* text, unsigned long flags)
    {
        const size_t from = m_nlp.journal().size();
        const std::string out = m_dir.File("out" + std::to_string(++m_files) + ".wav");
        m_messages.Take();
        Outcome o;
        switch (call) {
        case Call::SpeakSync:
        case Call::SpeakAsync: {
            const unsigned long async = call == Call::SpeakAsync ? ZELTTS_ASYNC : 0;
            o.rc = tts.ZelTTS_Speak(m_handle, text, flags | async);
            if (o.rc == 0 && async)
                m_messages.WaitFor(ZELTTSMSG_END);
            break;
        }
        case Call::WriteSync:
        case Call::WriteAsync: {
            const unsigned long async = call == Call::WriteAsync ? ZELTTS_ASYNC : 0;
            o.rc = tts.ZelTTS_Write(m_handle, text, out.c_str(), flags | ZELTTS_FMT_WAV | async);
            if (o.rc == 0 && async)
                m_messages.WaitFor(ZELTTSMSG_END);
            o.fileMade = access(out.c_str(), F_OK) == 0;
            break;
        }
        case Call::Insert: {
            o.rc = tts.ZelTTS_InsertText(m_handle, text, flags);
            std::vector<short> buffer(4096);
            unsigned long got = 0;
            int read = 0;
            for (int i = 0; i < 10000 && read == 0; ++i)
                read = tts.ZelTTS_ReadBuffer(m_handle, buffer.data(), 4096, &got);
            EXPECT_EQ(read, W_ZELTTS_NOMOREDATA);
            break;
        }
        }
        o.module = ModuleTexts(m_nlp.journal().substr(from));
        return o;
    }

    UserMessages m_messages;
    int m_files = 0;
};

TEST_F(ZelTtsWholeText, TakenWholeOrRefused)
{
    AddVoice("Anna");
    const zeltest::ZelTtsApi& tts = Start();
    Listen(tts);
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        ScopedLocale locale(c.locale);
        ASSERT_TRUE(locale.Ok()) << "no locale " << c.locale;
        // Terminated in the text's width.
        const std::string memory = c.bytes + kZero + kZero;
        const std::string file = m_dir.Write("text.txt", c.bytes);
        for (bool fromFile : {false, true}) {
            const bool taken = fromFile ? c.fromFile : c.fromMemory;
            const unsigned long flags = c.type | (fromFile ? ZELTTS_TXT_FILE : 0ul);
            for (Call call : kCalls) {
                SCOPED_TRACE(testing::Message() << Name(call) << (fromFile ? " from a file" : " from memory"));
                Outcome o = Run(tts, call, fromFile ? file.c_str() : memory.c_str(), flags);
                if (!taken) {
                    EXPECT_EQ(o.rc, E_ZELTTS_INVALIDARG);
                    EXPECT_TRUE(o.module.empty()) << o.module[0];
                    EXPECT_FALSE(o.fileMade);
                    continue;
                }
                EXPECT_EQ(o.rc, 0);
                if (c.module.empty()) {
                    for (const std::string& text : o.module)
                        EXPECT_EQ(text, "");
                } else {
                    EXPECT_EQ(o.module, std::vector<std::string>{c.module});
                }
                if (call == Call::WriteSync || call == Call::WriteAsync) {
                    EXPECT_TRUE(o.fileMade);
                }
            }
        }
    }
}

// The instance's log says why a text was refused, with the position of
// the first unit or byte that would have been lost.
class EngineWholeText : public EngineFixture {
protected:
    bool ErrorHolds(const std::string& text) const { return zeltest::ErrorLogged(Journal(), text); }
};

TEST_F(EngineWholeText, RefusalsAreLoggedWithThePosition)
{
    auto engine = Open();
    ScopedLocale locale("C");
    const std::string accent = WideBytes(u"Caf\u00e9 world 42.") + kZero + kZero;
    EXPECT_EQ(engine->Insert(accent.c_str(), ZELTTS_TXT_UNICODE), E_ZELTTS_INVALIDARG);
    EXPECT_TRUE(ErrorHolds("16-bit text: unit 3 (from 0), U+00E9, has no character in the LC_CTYPE locale"))
        << Journal();

    const std::string lone = WideBytes(u"ab\xDC00") + kZero + kZero;
    EXPECT_EQ(engine->Write(lone.c_str(), m_dir.File("lone.wav").c_str(), ZELTTS_TXT_UNICODE | ZELTTS_FMT_WAV),
              E_ZELTTS_INVALIDARG);
    EXPECT_TRUE(ErrorHolds("16-bit text: unit 2 (from 0) is 0xDC00, a lone surrogate")) << Journal();

    const std::string file = m_dir.Write("cut.txt", "ab" + kZero + "cd");
    EXPECT_EQ(engine->Write(file.c_str(), m_dir.File("cut.wav").c_str(), ZELTTS_TXT_FILE | ZELTTS_FMT_WAV),
              E_ZELTTS_INVALIDARG);
    EXPECT_TRUE(ErrorHolds("text file " + file + ": byte 2 is 0 and text follows it")) << Journal();
}

}  // namespace
