/* The public headers are plain C: this program is compiled as strict C99
 * and run as a test. Each public header is included here. */
#include "ttsrecords.h"
#include "ttssyn.h"
#include "ttsnlp.h"
#include "zeltts.h"

#include <stddef.h>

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
    return sentence.lpPhonemes->dwSize == sizeof(tagTTSPhoneme) ? 0 : 1;
}
