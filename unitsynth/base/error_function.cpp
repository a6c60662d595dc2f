/*
 * Formats a printf-style report, appends it with the caller's file and line to qx.log in the
 * working directory, and throws FatalDataError carrying the kind and the message.
 */
#include "base/error_function.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

namespace {

std::string format_message(const char* format, va_list args)
{
    va_list copy;
    va_copy(copy, args);
    // The size is measured on a copy, because args can be walked only once; a negative or zero
    // length gives an empty message.
    int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (length <= 0)
        return std::string();
    std::vector<char> text(static_cast<size_t>(length) + 1);
    std::vsnprintf(text.data(), text.size(), format, args);
    return std::string(text.data(), static_cast<size_t>(length));
}

} // namespace

void error_function(int errorKind, const char* file, int line, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string message = format_message(format ? format : "", args);
    va_end(args);

    // Reports accumulate across runs; an unwritable log must not keep the
    // caller from being stopped.
    if (FILE* log = std::fopen("qx.log", "a")) {
        std::fprintf(log, "FATAL ERROR IN FILE:%s LINE:%i\n", file ? file : "", line);
        std::fputs(message.c_str(), log);
        std::fclose(log);
    }
    throw FatalDataError(errorKind, message);
}
