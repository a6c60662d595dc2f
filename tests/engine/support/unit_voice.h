// A voice of the real unit-selection plug-in for engine tests: the test
// voice generator writes a small voice (phonemes _, a, m, s at 16000 Hz)
// into the test's directory, and the voice key names its files.
#ifndef ZEL_TEST_UNIT_VOICE_H
#define ZEL_TEST_UNIT_VOICE_H

#include <string>

#include "engine/support/config_fixture.h"
#include "support/run_program.h"
#include "support/temp_dir.h"
#include "support/working_directory.h"

namespace zeltest {

class UnitVoice {
public:
    static constexpr const char* kName = "unitvoice";

    // Generates the voice; Made() tells whether it worked.
    explicit UnitVoice(const TempDir& dir) : m_dir(dir)
    {
        m_bMade = RunProgram({ZEL_MAKE_TEST_VOICE, "-o", dir.Path(), "-n", kName, "-p", "_,a,m,s", "-r", "16000"});
    }

    bool Made() const { return m_bMade; }

    // Values of a voice key of the plug-in; database names another file
    // of the voice for the audio (".wav", ".ogg", or a missing one).
    ConfigFixture::Values KeyValues(const std::string& audio = ".wav") const
    {
        return {{"Base", File(".nuul")}, {"Coeff", File(".coef")}, {"Database", File(audio)}, {"Freq", "16000"}};
    }

    std::string File(const std::string& suffix) const { return m_dir.File(std::string(kName) + suffix); }

private:
    const TempDir& m_dir;
    bool m_bMade;
};

} // namespace zeltest

#endif
