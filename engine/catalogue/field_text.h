#ifndef ZEL_FIELD_TEXT_H
#define ZEL_FIELD_TEXT_H

#include <cstddef>

// Copies text into a fixed text field of a record: a text longer than the
// field is cut to the field's size less one, never inside a UTF-8
// sequence, and the field is always terminated. The rest of the field is
// zeroed, so records compare and copy as plain bytes. A null text gives "".
void zelCopyField(char* field, size_t size, const char* text);

template <size_t N>
inline void zelCopyField(char (&field)[N], const char* text)
{
    zelCopyField(field, N, text);
}

#endif
