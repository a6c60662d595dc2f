/* An application built against the installed library: starts it, prints
 * the installed voices one a line, and shuts it down. */
#include <stdio.h>

#include <zeltts/zeltts.h>

int main(void)
{
    char name[ZELTTS_VOICE_NAME_SIZE];
    int count;
    int i;

    if (ZelTTS_Init() != 1) {
        fprintf(stderr, "ZelTTS_Init failed\n");
        return 1;
    }
    count = ZelTTS_GetNumVoices();
    for (i = 0; i < count; ++i) {
        if (ZelTTS_EnumVoices((unsigned long)i, name) != E_ZELTTS_NOERROR) {
            fprintf(stderr, "ZelTTS_EnumVoices(%d) failed\n", i);
            return 1;
        }
        printf("%s\n", name);
    }
    if (ZelTTS_Uninit() != 1 || count < 0) {
        fprintf(stderr, "%d voices, or ZelTTS_Uninit failed\n", count);
        return 1;
    }
    return 0;
}
