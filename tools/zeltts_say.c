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

#include <errno.h>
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

/* The text file can be read; false after saying why. */
static int text_file_readable(const char* path)
{
    FILE* file = fopen(path, "rb");
    if (!file) {
        fprintf(stderr, "zeltts_say: cannot read the text file %s: %s\n", path, strerror(errno));
        return 0;
    }
    fclose(file);
    return 1;
}

/* The output file can be created (or written over); false after saying
 * why. A file made only to find out is removed again. */
static int output_writable(const char* path)
{
    FILE* file = fopen(path, "rb");
    int existed = file != NULL;
    if (file)
        fclose(file);
    file = fopen(path, "ab");
    if (!file) {
        fprintf(stderr, "zeltts_say: cannot write %s: %s\n", path, strerror(errno));
        return 0;
    }
    fclose(file);
    if (!existed)
        remove(path);
    return 1;
}

static int say(const char* voice, const char* text, unsigned long textFlags, const char* out)
{
    ZELTTSINFO info;
    if (ZelTTS_GetVoiceInfo(voice, &info) != 0) {
        fprintf(stderr, "zeltts_say: no voice is named \"%s\"; zeltts_say --list shows the voices\n", voice);
        return 1;
    }
    CEngineContainer* handle = ZelTTS_Create();
    if (!handle) {
        fprintf(stderr, "zeltts_say: cannot create an instance\n");
        return 1;
    }
    int rc = ZelTTS_Open(handle, voice, 0);
    if (rc != 0) {
        fprintf(stderr, "zeltts_say: the voice \"%s\" does not load (%d): its plug-in, language module or data\n",
                voice, rc);
        ZelTTS_Close(handle);
        return 1;
    }
    rc = ZelTTS_Write(handle, text, out, ZELTTS_FMT_WAV | textFlags);
    ZelTTS_Close(handle);
    if (rc == E_ZELTTS_FILEERROR) {
        fprintf(stderr, "zeltts_say: cannot create %s (%d)\n", out, rc);
        return 1;
    }
    if (rc != 0) {
        fprintf(stderr, "zeltts_say: cannot speak the text into %s (%d)\n", out, rc);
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

    if (!list && ((file && !text_file_readable(file)) || !output_writable(argv[argc - 1])))
        return 1;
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
