/*
 * zeltts_say: speaks a text into a WAV file with an installed voice, or
 * lists the installed voices. A small application of the library's
 * interface (zeltts.h).
 *
 *   zeltts_say --list
 *   zeltts_say [--tags] VOICE TEXT OUT.wav
 *   zeltts_say [--tags] -f TEXTFILE VOICE OUT.wav
 *
 * Exit status 0 on success, 1 on failure, 2 on a usage error.
 */

#include <stdio.h>
#include <string.h>

#include <zeltts/zeltts.h>

static int usage(void)
{
    fprintf(stderr,
            "usage: zeltts_say --list\n"
            "       zeltts_say [--tags] VOICE TEXT OUT.wav\n"
            "       zeltts_say [--tags] -f TEXTFILE VOICE OUT.wav\n"
            "\n"
            "Writes the spoken text as a 16-bit RIFF/WAVE file. --tags interprets\n"
            "in-text tags such as \\vce=voice=NAME\\; --list prints the installed voices.\n");
    return 2;
}

static int list_voices(void)
{
    int count = ZelTTS_GetNumVoices();
    if (count < 0) {
        fprintf(stderr, "zeltts_say: cannot enumerate the voices (%d)\n", count);
        return 1;
    }
    for (int i = 0; i < count; ++i) {
        char name[ZELTTS_VOICE_NAME_SIZE] = "";
        ZELTTSINFO info;
        if (ZelTTS_EnumVoices((unsigned long)i, name) != 0 || !name[0])
            continue;
        memset(&info, 0, sizeof info);
        if (ZelTTS_GetVoiceInfo(name, &info) == 0)
            printf("%s\t%s\t%s\t%u kHz\n", name, info.szLanguage, info.szSpeaker, (unsigned)info.dwSamplingRate);
        else
            printf("%s\n", name);
    }
    if (count == 0)
        fprintf(stderr, "zeltts_say: no voice is installed (is the configuration root set?)\n");
    return 0;
}

static int say(const char* voice, const char* text, unsigned long textFlags, const char* out)
{
    CEngineContainer* handle = ZelTTS_Create();
    if (!handle) {
        fprintf(stderr, "zeltts_say: cannot create an instance\n");
        return 1;
    }
    int rc = ZelTTS_Open(handle, voice, 0);
    if (rc != 0) {
        fprintf(stderr, "zeltts_say: cannot open the voice \"%s\" (%d); zeltts_say --list shows the voices\n", voice,
                rc);
        ZelTTS_Close(handle);
        return 1;
    }
    rc = ZelTTS_Write(handle, text, out, ZELTTS_FMT_WAV | textFlags);
    ZelTTS_Close(handle);
    if (rc != 0) {
        fprintf(stderr, "zeltts_say: cannot write %s (%d)\n", out, rc);
        return 1;
    }
    printf("%s\n", out);
    return 0;
}

int main(int argc, char** argv)
{
    unsigned long flags = ZELTTS_TXT_ANSI;
    const char* file = NULL;
    int i = 1;
    int list = 0;
    for (; i < argc && argv[i][0] == '-' && argv[i][1]; ++i) {
        if (strcmp(argv[i], "--list") == 0)
            list = 1;
        else if (strcmp(argv[i], "--tags") == 0)
            flags |= ZELTTS_TXT_TAGS;
        else if (strcmp(argv[i], "-f") == 0 && i + 1 < argc)
            file = argv[++i];
        else if (strcmp(argv[i], "-h") == 0 || strcmp(argv[i], "--help") == 0) {
            usage();
            return 0;
        } else
            return usage();
    }
    int rest = argc - i;
    if (list ? rest != 0 : rest != (file ? 2 : 3))
        return usage();

    if (ZelTTS_Init() != 1) {
        fprintf(stderr, "zeltts_say: the library does not start\n");
        return 1;
    }
    int rc;
    if (list)
        rc = list_voices();
    else if (file)
        rc = say(argv[i], file, flags | ZELTTS_TXT_FILE, argv[i + 1]);
    else
        rc = say(argv[i], argv[i + 1], flags, argv[i + 2]);
    ZelTTS_Uninit();
    return rc;
}
