/*
 * zeltts_say: speaks a text with an installed voice on the sound card or
 * into an audio file, or lists the installed voices. A small application
 * of the library's interface (zeltts.h).
 *
 *   zeltts_say [OPTIONS] VOICE TEXT [OUT]
 *   zeltts_say [OPTIONS] -f TEXTFILE VOICE [OUT]
 *   zeltts_say --list | --help | --version
 *
 * Exit status 0 on success, 1 on failure, 2 on a usage error.
 */

#define _GNU_SOURCE /* dladdr, setenv */

#include <dlfcn.h>
#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include <zeltts/zeltts.h>

#ifndef ZELTTS_VERSION_TEXT
#define ZELTTS_VERSION_TEXT "unknown"
#endif

/* "-f -" names standard input. */
static const char kStdin[] = "-";

/* The library's log (docs/configuration.md): -v writes it to standard
 * error, at these levels for -v, -vv and -vvv. */
static const char kLogVariable[] = "ZELTTS_LOG";
static const char kLogLevelVariable[] = "ZELTTS_LOG_LEVEL";
static const char* const kVerboseLevels[] = {"0", "1", "5"};
enum { kVerboseMost = 3 };

static void usage(FILE* out)
{
    fprintf(out,
            "usage: zeltts_say [OPTIONS] VOICE TEXT [OUT]\n"
            "       zeltts_say [OPTIONS] -f TEXTFILE VOICE [OUT]\n"
            "       zeltts_say --list | --help | --version\n"
            "\n"
            "Speaks TEXT (8-bit text) with VOICE into the audio file OUT, 16-bit PCM,\n"
            "or without OUT on the sound card.\n"
            "\n"
            "  -f TEXTFILE      reads the text from TEXTFILE; \"-\" reads standard input\n"
            "  --format FORMAT  wav, au (or snd: Sun/NeXT audio) or raw (bare samples);\n"
            "                   without it OUT's extension chooses (.wav, .au, .snd,\n"
            "                   .raw), and any other name gets WAV\n"
            "  --play           speaks on the sound card (what it does without OUT)\n"
            "  --device N       plays on the sound card's output device N\n"
            "                   (ZELTTS_PARAM_WAVEOUTDEVICE)\n"
            "  --tags           interprets in-text tags such as \\vce=voice=NAME\\\n"
            "  -v, --verbose    writes the library's log to standard error: why a voice\n"
            "                   is missing or does not load; -vv and -vvv write more\n"
            "  --list           prints the installed voices\n"
            "  --version        prints the version\n"
            "  --               ends the options (for a voice or text starting with -)\n");
}

/* Asks the library for its log on standard error, unless the environment
 * names a target already. Before the library starts. */
static void ask_for_log(int verbose)
{
    if (verbose <= 0)
        return;
    const char* target = getenv(kLogVariable);
    if (!target || !*target)
        setenv(kLogVariable, "stderr", 1);
    const char* level = getenv(kLogLevelVariable);
    if (!level || !*level)
        setenv(kLogLevelVariable, kVerboseLevels[(verbose > kVerboseMost ? kVerboseMost : verbose) - 1], 1);
}

/* A device number: decimal, up to 0xFFFFFFFF (the default device); false
 * for anything else. */
static int parse_device(const char* text, unsigned long* device)
{
    char* end = NULL;
    errno = 0;
    unsigned long long value = strtoull(text, &end, 0);
    if (!*text || *text == '-' || errno != 0 || *end != 0 || value > 0xFFFFFFFFull)
        return 0;
    *device = (unsigned long)value;
    return 1;
}

/* The format flag named by name ("wav", "au", "snd", "raw", in any case);
 * 0 for another name. */
static unsigned long format_named(const char* name)
{
    if (strcasecmp(name, "wav") == 0)
        return ZELTTS_FMT_WAV;
    if (strcasecmp(name, "au") == 0 || strcasecmp(name, "snd") == 0)
        return ZELTTS_FMT_SND;
    if (strcasecmp(name, "raw") == 0)
        return ZELTTS_FMT_RAW;
    return 0;
}

/* The format of the output file by its extension; WAV by default. */
static unsigned long format_of(const char* path)
{
    const char* slash = strrchr(path, '/');
    const char* dot = strrchr(slash ? slash + 1 : path, '.');
    unsigned long format = dot ? format_named(dot + 1) : 0;
    return format ? format : ZELTTS_FMT_WAV;
}

/* With no voice: the configuration the library read and where it looks
 * for one (the files beside the library, then the default). */
static void explain_configuration(void)
{
    const char* root = PrivZelTTS_GetRegistry(0);
    fprintf(stderr, "zeltts_say: no voice is installed.\nThe configuration read: %s", root ? root : "?");
    if (root && root[0] == '[' && strchr(root, ']')) {
        char path[PATH_MAX];
        size_t length = (size_t)(strchr(root, ']') - root - 1);
        FILE* file = NULL;
        errno = ENAMETOOLONG;
        if (length < sizeof path) {
            memcpy(path, root + 1, length);
            path[length] = 0;
            file = fopen(path, "rb");
        }
        if (file)
            fclose(file);
        else
            fprintf(stderr, " (it cannot be read: %s)", strerror(errno));
    }
    fprintf(stderr, "\n");
    Dl_info info;
    char library[PATH_MAX];
    if (!dladdr((void*)ZelTTS_Init, &info) || !info.dli_fname || !realpath(info.dli_fname, library))
        return;
    char* name = strrchr(library, '/');
    *name++ = 0;
    /* The versioned ini name ("libzeltts.so.0.1.ini"), then the one
     * without ".so" and version ("libzeltts.ini"): the first that exists
     * decides. */
    const char* dot = strrchr(name, '.');
    int stem = (int)(dot ? (size_t)(dot - name) : strlen(name));
    const char* so = strstr(name, ".so");
    int plain = (int)(so ? (size_t)(so - name) : strlen(name));
    fprintf(stderr,
            "Where the library %s/%s looks for it, in order:\n"
            "  %s/%.*s.ini or else %s/%.*s.ini (its value RootKey of section Kernel\n"
            "    names the configuration)\n"
            "  %s/ZelTts.conf\n"
            "  [/usr/etc/ZelTts.conf]\n"
            "zeltts_say -v --list tells why no voice is listed.\n",
            library, name, library, stem, name, library, plain, name, library);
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
        explain_configuration();
    return 0;
}

/* The whole of standard input as a text (malloc'ed); null after saying
 * why: unreadable, empty, or text after a 0 byte, which would be lost. */
static char* read_stdin(void)
{
    size_t size = 0, room = 4096;
    char* text = malloc(room + 1);
    while (text) {
        size += fread(text + size, 1, room - size, stdin);
        if (size < room)
            break;
        char* more = realloc(text, 2 * room + 1);
        if (!more)
            free(text);
        text = more;
        room *= 2;
    }
    if (!text || ferror(stdin)) {
        fprintf(stderr, "zeltts_say: cannot read standard input: %s\n", text ? strerror(errno) : "out of memory");
        free(text);
        return NULL;
    }
    text[size] = 0;
    size_t end = strlen(text), rest = end;
    while (rest < size && text[rest] == 0)
        ++rest;
    if (end == 0)
        fprintf(stderr, "zeltts_say: no text on standard input\n");
    else if (rest < size)
        fprintf(stderr, "zeltts_say: standard input holds a 0 byte (byte %zu) and text after it\n", end);
    if (end == 0 || rest < size) {
        free(text);
        return NULL;
    }
    return text;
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

/* Speaks text with voice into out, or on the sound card when out is null
 * (on device, unless it is null). */
static int say(const char* voice, const char* text, unsigned long flags, const char* out, const unsigned long* device)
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
    if (!out && device) {
        rc = ZelTTS_SetSettings(handle, ZELTTS_PARAM_WAVEOUTDEVICE, *device);
        if (rc != E_ZELTTS_NOERROR) {
            fprintf(stderr, "zeltts_say: the sound card's device %lu is refused (%d)\n", *device, rc);
            ZelTTS_Close(handle);
            return 1;
        }
    }
    /* Without ZELTTS_ASYNC both return once the text is spoken. */
    if (out)
        rc = ZelTTS_Write(handle, text, out, flags);
    else
        rc = ZelTTS_Speak(handle, text, flags);
    ZelTTS_Close(handle);
    if (!out && rc != E_ZELTTS_NOERROR) {
        if (rc == E_ZELTTS_INVALIDARG && (flags & ZELTTS_TXT_FILE))
            fprintf(stderr, "zeltts_say: the text file %s is refused (%d)\n", text, rc);
        else
            fprintf(stderr, "zeltts_say: cannot speak on the sound card (%d)%s\n", rc,
                    rc == E_ZELTTS_INVALIDARG ? ": it refuses the voice's format" : "");
        return 1;
    }
    if (!out)
        return 0;
    if (rc == E_ZELTTS_FILEERROR) {
        fprintf(stderr, "zeltts_say: cannot create %s (%d)\n", out, rc);
        return 1;
    }
    if (rc == E_ZELTTS_INVALIDARG && (flags & ZELTTS_TXT_FILE)) {
        fprintf(stderr,
                "zeltts_say: the text file %s is refused (%d): it is empty, holds a 0 byte with text after it, "
                "or is no regular file\n",
                text, rc);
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
    unsigned long format = 0;
    unsigned long device = 0;
    int hasDevice = 0;
    int play = 0;
    int verbose = 0;
    const char* file = NULL;
    int i = 1;
    int list = 0;
    for (; i < argc && argv[i][0] == '-' && argv[i][1]; ++i) {
        const char* arg = argv[i];
        if (strcmp(arg, "--") == 0) {
            ++i;
            break;
        } else if (strcmp(arg, "--list") == 0) {
            list = 1;
        } else if (strcmp(arg, "--play") == 0) {
            play = 1;
        } else if (strcmp(arg, "--device") == 0 || strncmp(arg, "--device=", 9) == 0) {
            const char* number = arg[8] == '=' ? arg + 9 : (i + 1 < argc ? argv[++i] : "");
            if (!parse_device(number, &device)) {
                fprintf(stderr, "zeltts_say: --device takes a device number, not \"%s\"\n", number);
                return 2;
            }
            hasDevice = 1;
        } else if (strcmp(arg, "-v") == 0 || strcmp(arg, "--verbose") == 0) {
            ++verbose;
        } else if (strcmp(arg, "-vv") == 0 || strcmp(arg, "-vvv") == 0) {
            verbose += (int)strlen(arg) - 1;
        } else if (strcmp(arg, "--tags") == 0) {
            flags |= ZELTTS_TXT_TAGS;
        } else if (strcmp(arg, "-f") == 0 && i + 1 < argc) {
            file = argv[++i];
        } else if (strcmp(arg, "--format") == 0 || strncmp(arg, "--format=", 9) == 0) {
            const char* name = arg[8] == '=' ? arg + 9 : (i + 1 < argc ? argv[++i] : "");
            format = format_named(name);
            if (!format) {
                fprintf(stderr, "zeltts_say: unknown format \"%s\": wav, au, snd or raw\n", name);
                return 2;
            }
        } else if (strcmp(arg, "-h") == 0 || strcmp(arg, "--help") == 0) {
            usage(stdout);
            return 0;
        } else if (strcmp(arg, "--version") == 0) {
            printf("zeltts_say %s\n", ZELTTS_VERSION_TEXT);
            return 0;
        } else {
            usage(stderr);
            return 2;
        }
    }
    int rest = argc - i;
    /* Without OUT (or with --play) the text is spoken on the sound card. */
    const int needed = file ? 1 : 2;
    if (list ? rest != 0 : (play ? rest != needed : rest != needed && rest != needed + 1)) {
        usage(stderr);
        return 2;
    }
    const char* out = !list && rest == needed + 1 ? argv[argc - 1] : NULL;
    if (out && hasDevice) {
        fprintf(stderr, "zeltts_say: --device chooses the sound card: it takes no OUT\n");
        return 2;
    }
    const int fromStdin = file && strcmp(file, kStdin) == 0;
    if (!list && ((file && !fromStdin && !text_file_readable(file)) || (out && !output_writable(out))))
        return 1;
    ask_for_log(verbose);
    char* input = fromStdin ? read_stdin() : NULL;
    if (fromStdin && !input)
        return 1;
    if (ZelTTS_Init() != 1) {
        fprintf(stderr, "zeltts_say: the library does not start\n");
        free(input);
        return 1;
    }
    if (out)
        flags |= format ? format : format_of(out);
    const unsigned long* chosen = hasDevice ? &device : NULL;
    int rc;
    if (list)
        rc = list_voices();
    else if (input)
        rc = say(argv[i], input, flags, out, chosen);
    else if (file)
        rc = say(argv[i], file, flags | ZELTTS_TXT_FILE, out, chosen);
    else
        rc = say(argv[i], argv[i + 1], flags, out, chosen);
    ZelTTS_Uninit();
    free(input);
    return rc;
}
