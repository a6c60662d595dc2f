/*
 * Reads a voice's unit-selection coefficients from a text stream, one "key = value" line per field
 * in a fixed order: two integers, then thirteen doubles. A table ties each format to its target
 * field and its error message. The constructor walks that table line by line, so a line that is
 * out of place fails its sscanf and ends in a data error that shows the line. All numbers are
 * parsed while a CNumericLocaleC object is alive.
 */
#include "database/selector_coefficients.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/error_function.h"
#include "base/numeric_locale.h"

namespace {

const char kSource[] = "../src/selector_coefficients";
const int kLineSize = 2000;

// Reads the next line into line; at the end of the input line keeps the
// last line read. False when not a single line could ever be read.
bool next_line(DataInHandler& in, char* line, bool& anyLine)
{
    // A failed read leaves line unchanged. The stale line then fails the next key's sscanf, and
    // that key's message shows it.
    if (in.fgets(line, kLineSize))
        anyLine = true;
    return anyLine;
}

} // namespace

SelectorCoefficients::SelectorCoefficients(DataInHandler& in)
{
    struct Key {
        const char* format;
        const char* message;
        int* integer;
        double* real;
    };
    // The order of this table is the order required in the file. Each entry sets exactly one of
    // integer and real, and that choice picks the parsing branch.
    const Key keys[] = {
        {"nbpresel = %i", "Waiting for nbpresel on line:\nLine=*%s*", &nbpresel, nullptr},
        {"phonetic_context_size = %i", "Waiting for phonetic_context_size on line:\nLine=*%s*", &phonetic_context_size, nullptr},
        {"phonet_presel = %lf", "Waiting for phonet_presel on line:\nLine=*%s*", nullptr, &phonet_presel},
        {"f0_presel = %lf", "Waiting for f0_presel on line:\nLine=*%s*", nullptr, &f0_presel},
        {"duration_presel = %lf", "Waiting for duration_presel on line:\nLine=*%s*", nullptr, &duration_presel},
        {"tone_presel = %lf", "Waiting for tone_presel on line:\nLine=*%s*", nullptr, &tone_presel},
        {"delta_tone_presel = %lf", "Waiting for delta_tone_presel on line:\nLine=*%s*", nullptr, &delta_tone_presel},
        {"syl_pos_presel = %lf", "Waiting for syl_pos_presel on line:\nLine=*%s*", nullptr, &syl_pos_presel},
        {"syl_type_presel = %lf", "Waiting for syl_type_presel on line:\nLine=*%s*", nullptr, &syl_type_presel},
        {"word_type_presel = %lf", "Waiting for word_type_presel on line:\nLine=*%s*", nullptr, &word_type_presel},
        {"spectrum_concat = %lf", "Waiting for spectrum_concat on line:\nLine=*%s*", nullptr, &spectrum_concat},
        {"ener_concat = %lf", "Waiting for ener_concat on line:\nLine=*%s*", nullptr, &ener_concat},
        {"f0_concat = %lf", "Waiting for f0_concat on line:\nLine=*%s*", nullptr, &f0_concat},
        {"delta_f0_concat = %lf", "Waiting for delta_f0_concat on line:\nLine=*%s*", nullptr, &delta_f0_concat},
        {"duration_concat = %lf", "Waiting for duration_concat on line:\nLine=*%s*", nullptr, &duration_concat},
    };

    CNumericLocaleC numbersInC;
    char line[kLineSize] = "";
    bool anyLine = false;
    for (const Key& key : keys) {
        // The message names the key as the format up to its first space, for example "nbpresel"
        // from "nbpresel = %i".
        if (!next_line(in, line, anyLine))
            error_function(ERROR_KIND_DATA, kSource, __LINE__, "Waiting for %.*s: the coefficient file is empty or unreadable",
                           static_cast<int>(std::strcspn(key.format, " ")), key.format);
        bool ok;
        if (key.integer) {
            int value = 0;
            // A space in the format matches any run of whitespace, including none, so "nbpresel=5"
            // is accepted too. Any text after the number is ignored.
            ok = std::sscanf(line, key.format, &value) == 1;
            if (ok)
                *key.integer = value;
        } else {
            double value = 0.0;
            // Reals must also be finite, so "inf" or "nan" parses but is still rejected.
            ok = std::sscanf(line, key.format, &value) == 1 && std::isfinite(value);
            if (ok)
                *key.real = value;
        }
        if (!ok)
            error_function(ERROR_KIND_DATA, kSource, __LINE__, key.message, line);
    }
}
