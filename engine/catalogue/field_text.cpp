#include "catalogue/field_text.h"

#include <cstring>

namespace {

bool IsContinuation(unsigned char c)
{
    return (c & 0xC0) == 0x80;
}

// Where to cut text so that at most room bytes remain: one step back from a
// UTF-8 sequence that the cut would split. Text that is no UTF-8 there is
// cut at room.
size_t CutPoint(const char* text, size_t room)
{
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text);
    if (!IsContinuation(bytes[room]))
        return room;
    size_t lead = room;
    while (lead > 0 && room - lead < 3 && IsContinuation(bytes[lead]))
        --lead;
    unsigned char first = bytes[lead];
    size_t length = first >= 0xF0 ? 4 : first >= 0xE0 ? 3 : first >= 0xC0 ? 2 : 0;
    if (length == 0 || lead + length <= room)
        return room;
    return lead;
}

} // namespace

void zelCopyField(char* field, size_t size, const char* text)
{
    if (!field || size == 0)
        return;
    memset(field, 0, size);
    if (!text)
        return;
    size_t length = strnlen(text, size);
    if (length >= size)
        length = CutPoint(text, size - 1);
    memcpy(field, text, length);
}
