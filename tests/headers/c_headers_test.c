/* The public headers are plain C: this program is compiled as strict C99,
 * links against libzeltts.so and runs as a test. Each public header is
 * included here. */
#include <zeltts/ttsrecords.h>
#include <zeltts/ttssyn.h>
#include <zeltts/ttsnlp.h>
#include <zeltts/zeltts.h>

#include <stddef.h>
#include <string.h>

static long on_message(void* instance, unsigned long message, void* instance2, unsigned long lParam)
{
    (void)instance;
    (void)message;
    (void)instance2;
    (void)lParam;
    return 0;
}

int main(void)
{
    tagTTSPhoneme phoneme;
    tagTTSSentence sentence;
    phoneme.dwSize = (uint32_t)sizeof phoneme;
    sentence.dwSize = (uint32_t)sizeof sentence;
    sentence.lpPhonemes = &phoneme;
    /* The sentence header keeps its field order on every architecture. */
    if (offsetof(tagTTSSentence, dwPhonemeCount) != 20)
        return 1;
    /* The voice description and the language tables have one layout
     * everywhere: fixed-width fields only. */
    if (sizeof(ZELTTSINFO) != 148 || offsetof(ZELTTSINFO, dwSamplingRate) != 128 ||
        offsetof(ZELTTSINFO, dwAge) != 144)
        return 1;
    if (sizeof(ZELTTSPHONEMEDEF) != 68 || offsetof(ZELTTSPHONEMEDEF, szComment) != 16 ||
        sizeof(ZELTTSMOUTHDEF) != 12 || sizeof(ZELTTSVISEMEDEF) != 8)
        return 1;
    if (sizeof(ZELTTSMSGINFO) != 16 || sizeof(ZELTTSMOUTH) != 8 || offsetof(ZELTTSINFOEX, dwCodePage) != 100 ||
        offsetof(ZELTTSINFOEX, dwFeatures) != 412 || sizeof(ZELTTSINFOEX) != 420)
        return 1;
    PFN_TTSSYN_readBuffer read = NULL;
    (void)read;
    /* The option block is twelve 32-bit words everywhere. */
    structTTSNlpOptionEx options = {0};
    options.dwSize = (uint32_t)sizeof options;
    if (options.dwSize != TTSNLP_OPTION_SIZE || offsetof(structTTSNlpOptionEx, dwPauseSpell) != 36)
        return 1;
    PFN_TTSNLP_setOptionEx setOption = NULL;
    PFN_TTSDICT_setDictInfo setInfo = NULL;
    PFN_TTSDICT_getMaxNumDict getMax = NULL;
    (void)setOption;
    (void)setInfo;
    (void)getMax;
    if (sizeof(tagDictInfo) != TTSDICT_INFO_SIZE)
        return 1;
    ZelTtsCallback callback = on_message;
    (void)callback;

    /* The library, before and after start-up. The root lies beside the
     * library as built: no voices are expected there. */
    if (ZelTTS_Dialog() != E_ZELTTS_NOTIMPLEMENTED || ZelTTS_Create() != NULL ||
        ZelTTS_GetNumVoices() != E_ZELTTS_FAILED || PrivZelTTS_GetRegistry(0) == NULL)
        return 2;
    if (ZelTTS_Init() != 1)
        return 3;
    CEngineContainer* handle = ZelTTS_Create();
    char name[ZELTTS_VOICE_NAME_SIZE];
    unsigned long value = 0;
    if (handle == NULL || ZelTTS_GetNumVoices() < 0 || ZelTTS_EnumVoices(1000000, name) != E_ZELTTS_INVALIDARG ||
        strcmp(name, "") != 0 || ZelTTS_Open(handle, "no such voice", 0) != E_ZELTTS_INVALIDARG ||
        ZelTTS_GetSettings(handle, ZELTTS_PARAM_SPEED, &value) != E_ZELTTS_INVALIDARG ||
        ZelTTS_Close(handle) != E_ZELTTS_NOERROR)
        return 4;
    if (ZelTTS_Uninit() != 1)
        return 5;
    return sentence.lpPhonemes->dwSize == sizeof(tagTTSPhoneme) ? 0 : 1;
}
