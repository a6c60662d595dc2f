/* The public C headers are plain C: this program is compiled as strict C89,
 * C99 and C11 and as C++, links against libzeltts.so and runs as a test.
 * It is itself written in C89. */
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

/* The records keep their layout on every architecture. */
static int layouts_hold(void)
{
    tagTTSPhoneme phoneme;
    tagTTSSentence sentence;
    structTTSNlpOptionEx options;
    memset(&options, 0, sizeof options);
    phoneme.dwSize = (uint32_t)sizeof phoneme;
    sentence.dwSize = (uint32_t)sizeof sentence;
    sentence.lpPhonemes = &phoneme;
    options.dwSize = (uint32_t)sizeof options;
    /* The sentence header keeps its field order. */
    if (offsetof(tagTTSSentence, dwPhonemeCount) != 20 || sentence.lpPhonemes->dwSize != sizeof(tagTTSPhoneme))
        return 0;
    /* The voice description and the language tables: fixed-width fields. */
    if (sizeof(ZELTTSINFO) != 148 || offsetof(ZELTTSINFO, dwSamplingRate) != 128 ||
        offsetof(ZELTTSINFO, dwAge) != 144)
        return 0;
    if (sizeof(ZELTTSPHONEMEDEF) != 68 || offsetof(ZELTTSPHONEMEDEF, szComment) != 16 ||
        sizeof(ZELTTSMOUTHDEF) != 12 || sizeof(ZELTTSVISEMEDEF) != 8)
        return 0;
    if (sizeof(ZELTTSMSGINFO) != 16 || sizeof(ZELTTSMOUTH) != 8 || offsetof(ZELTTSINFOEX, dwCodePage) != 100 ||
        offsetof(ZELTTSINFOEX, dwFeatures) != 412 || sizeof(ZELTTSINFOEX) != 420)
        return 0;
    /* The option block is twelve 32-bit words everywhere. */
    if (options.dwSize != TTSNLP_OPTION_SIZE || offsetof(structTTSNlpOptionEx, dwPauseSpell) != 36)
        return 0;
    return sizeof(tagDictInfo) == TTSDICT_INFO_SIZE;
}

int main(void)
{
    PFN_TTSSYN_readBuffer read = NULL;
    PFN_TTSNLP_setOptionEx setOption = NULL;
    PFN_TTSDICT_setDictInfo setInfo = NULL;
    PFN_TTSDICT_getMaxNumDict getMax = NULL;
    ZelTtsCallback callback = on_message;
    CEngineContainer* handle;
    char name[ZELTTS_VOICE_NAME_SIZE];
    unsigned long value = 0;

    (void)read;
    (void)setOption;
    (void)setInfo;
    (void)getMax;
    (void)callback;
    if (!layouts_hold())
        return 1;

    /* The library, before and after start-up. The root lies beside the
     * library as built: the voices there, if any, are not looked at. */
    if (ZelTTS_Dialog() != E_ZELTTS_NOTIMPLEMENTED || ZelTTS_Create() != NULL ||
        ZelTTS_GetNumVoices() != E_ZELTTS_FAILED || PrivZelTTS_GetRegistry(0) == NULL)
        return 2;
    if (ZelTTS_Init() != 1)
        return 3;
    handle = ZelTTS_Create();
    if (handle == NULL || ZelTTS_GetNumVoices() < 0 || ZelTTS_EnumVoices(1000000, name) != E_ZELTTS_INVALIDARG ||
        strcmp(name, "") != 0 || ZelTTS_Open(handle, "no such voice", 0) != E_ZELTTS_INVALIDARG ||
        ZelTTS_GetSettings(handle, ZELTTS_PARAM_SPEED, &value) != E_ZELTTS_INVALIDARG ||
        ZelTTS_Close(handle) != E_ZELTTS_NOERROR)
        return 4;
    return ZelTTS_Uninit() == 1 ? 0 : 5;
}
