/* An application with compatibility functions of its own, named as the
 * library exports its (stricmp, strlwr, ...) and behaving otherwise: the
 * library's own calls stay inside it, so it still finds its voice (named
 * in other case in the configuration), and the application's functions
 * are called by the application alone. Prints the voices found. */
#include <stddef.h>
#include <stdio.h>

#include <zeltts/zeltts.h>

static int g_calls;

/* Never equal, and counted: a library that called them would find no
 * voice. Visible to the dynamic linker, as any program's functions are
 * when it is built without hidden visibility. */
#define OWN __attribute__((visibility("default")))
OWN int stricmp(const char* a, const char* b);
OWN int strnicmp(const char* a, const char* b, size_t n);
OWN int _stricmp(const char* a, const char* b);
OWN char* strlwr(char* text);
OWN char* strupr(char* text);

int stricmp(const char* a, const char* b)
{
    (void)a;
    (void)b;
    ++g_calls;
    return 1;
}

int strnicmp(const char* a, const char* b, size_t n)
{
    (void)n;
    return stricmp(a, b);
}

int _stricmp(const char* a, const char* b)
{
    return stricmp(a, b);
}

char* strlwr(char* text)
{
    ++g_calls;
    return text;
}

char* strupr(char* text)
{
    ++g_calls;
    return text;
}

int main(void)
{
    ZELTTSINFO info;
    int count;
    int found;

    if (ZelTTS_Init() != 1) {
        fprintf(stderr, "ZelTTS_Init failed\n");
        return 1;
    }
    count = ZelTTS_GetNumVoices();
    found = ZelTTS_GetVoiceInfo("ANNA", &info) == E_ZELTTS_NOERROR;
    ZelTTS_Uninit();
    printf("voices %d, ANNA %s, calls of the application's functions %d\n", count, found ? "found" : "not found",
           g_calls);
    return count == 1 && found && g_calls == 0 ? 0 : 1;
}
