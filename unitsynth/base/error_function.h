#ifndef UNITSYNTH_ERROR_FUNCTION_H
#define UNITSYNTH_ERROR_FUNCTION_H

// The plug-in's one way of reporting unusable voice data: the report is
// appended to "qx.log" in the working directory and the running operation
// is abandoned with a FatalDataError. The exception never leaves the
// plug-in: the driver and the database registry catch it.

#include <stdexcept>
#include <string>

// Kinds passed by the callers.
enum {
    ERROR_KIND_DATA = -1,   // malformed or inconsistent data
    ERROR_KIND_MEMORY = -2  // an allocation failed
};

class FatalDataError : public std::runtime_error {
public:
    FatalDataError(int kind, const std::string& message)
        : std::runtime_error(message), m_nKind(kind)
    {
    }
    int kind() const { return m_nKind; }

private:
    int m_nKind;
};

// file is the caller's source file as it should appear in the report,
// line its line. Never returns.
[[noreturn]] void error_function(int errorKind, const char* file, int line, const char* format, ...)
    __attribute__((format(printf, 4, 5)));

#endif
