/* The public headers are plain C: this program is compiled as strict C99
 * and run as a test. Each public header is included here. */
#include "ttsrecords.h"
#include "ttssyn.h"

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
    PFN_TTSSYN_readBuffer read = NULL;
    (void)read;
    return sentence.lpPhonemes->dwSize == sizeof(tagTTSPhoneme) ? 0 : 1;
}
