// In-text tags through the whole engine: every tag the engine or a voice
// acts on, written with blanks, in capitals and with bad values, into a
// file with every message asked for. Each spelling must do exactly what
// its plain form does, and a bad value exactly nothing.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "engine/support/engine_fixture.h"
#include "engine/support/engine_probe.h"
#include "engine/support/user_messages.h"
#include "support/temp_dir.h"

namespace {

using zeltest::EngineFixture;
using zeltest::UserMessages;
using zeltest::UserMsg;

class TextTags : public EngineFixture {
protected:
    // What a text makes: the file, and the messages that tell what was
    // heard where (not where in the text: the tags' lengths differ).
    std::string Output(const std::string& text)
    {
        // A new instance each time: voice tags outlast their text.
        auto instance = Open("Anna");
        EXPECT_TRUE(instance);
        CEngine& engine = *instance;
        UserMessages messages;
        CEngineProbe::m_lpCallback(engine) = reinterpret_cast<void*>(&UserMessages::Callback);
        CEngineProbe::m_dwCallbackType(engine) = ZELTTS_CB_FUNCTION;
        CEngineProbe::m_dwCbInstance(engine) = reinterpret_cast<unsigned long>(&messages);
        CEngineProbe::m_dwMsgMask(engine) = ZELTTS_MSGMASK_DEFAULT | ZELTTS_MSGMASK_PHONEME;
        const std::string file = m_dir.File("out.raw");
        EXPECT_EQ(engine.Write(text.c_str(), file.c_str(), ZELTTS_FMT_RAW | ZELTTS_TXT_TAGS), E_ZELTTS_NOERROR);
        EXPECT_TRUE(messages.WaitFor(ZELTTSMSG_END));
        std::ostringstream out;
        for (const UserMsg& m : messages.Take()) {
            out << std::hex << m.id << std::dec;
            if (m.id == ZELTTSMSG_MARKER)
                out << " " << static_cast<long>(m.number);
            else if (m.id == ZELTTSMSG_PHONEME)
                out << " " << m.names << " " << m.rate;
            else if (m.id == ZELTTSMSG_WORD || m.id == ZELTTSMSG_SENTENCE)
                out << " at " << m.info.dwPosition << " for " << m.info.dwDuration;
            out << "\n";
        }
        return zeltest::TempDir::Read(file) + "\n" + out.str();
    }
};

TEST_F(TextTags, EverySpellingActsAsItsPlainForm)
{
    AddVoice("Bert");
    AddVoice("Anna");
    const struct {
        const char* text;
        const char* plain;  // what the text must make the same as
        bool acts;          // plain makes something other than no tag at all
    } cases[] = {
        {"\\ mrk=5\\ab", "\\mrk=5\\ab", true},
        {"\\MRK = 5 \\ab", "\\mrk=5\\ab", true},
        {"\\mrk=\\ab", "\\mrk=0\\ab", true},
        {"\\mrk = x\\ab", "\\mrk=0\\ab", true},
        {"\\mark=5\\ab", "ab", false},
        {"\\m rk=5\\ab", "ab", false},
        {"\\ VOL = 32768 \\ab", "\\vol=32768\\ab", true},
        {"\\vol=-5\\ab", "ab", false},
        {"\\vol=loud\\ab", "ab", false},
        {"\\vol\\ab", "ab", false},
        {"ab \\ Out = 0 \\cd", "ab \\out=0\\cd", true},
        {"ab \\out=\\cd", "ab cd", false},
        {"ab \\out=0\\cd \\ OUT= 1\\ab", "ab \\out=0\\cd \\out=1\\ab", true},
        {"\\ SPD = 250 \\ab", "\\spd=250\\ab", true},
        {"\\spd=-3\\ab", "ab", false},
        {"\\spd=fast\\ab", "ab", false},
        {"\\ rspd =50 \\ab", "\\rspd=50\\ab", true},
        {"\\spd=250\\ab \\ RST \\cd", "\\spd=250\\ab \\rst\\cd", true},
        {"\\ vct = 150 \\ab", "\\vct=150\\ab", true},
        {"\\VCT=\\ab", "ab", false},
        {"\\ Equ = 100;-100;100;-100 \\ab", "\\equ=100;-100;100;-100\\ab", true},
        {"ab \\ vce = voice = Bert \\cd", "ab \\vce=voice=Bert\\cd", true},
        {"ab \\vce\\cd", "ab cd", false},
    };
    // The same words without their tags.
    auto untagged = [](std::string text) {
        for (size_t open = text.find('\\'); open != std::string::npos; open = text.find('\\')) {
            const size_t close = text.find('\\', open + 1);
            text.erase(open, close == std::string::npos ? std::string::npos : close - open + 1);
        }
        return text;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string plain = Output(c.plain);
        EXPECT_EQ(Output(c.text), plain);
        if (c.acts) {
            EXPECT_NE(plain, Output(untagged(c.plain))) << "the plain form acts";
        }
    }
}

}  // namespace
