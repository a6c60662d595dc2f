#include "database/data_in_file.h"

// A missing stream reads as an empty one.

char* DataInFile::fgets(char* buffer, int size)
{
    return m_lpFile ? std::fgets(buffer, size, m_lpFile) : nullptr;
}

int DataInFile::fgetc()
{
    return m_lpFile ? std::fgetc(m_lpFile) : EOF;
}

unsigned DataInFile::fread(void* buffer, unsigned size, unsigned count)
{
    return m_lpFile ? static_cast<unsigned>(std::fread(buffer, size, count, m_lpFile)) : 0;
}
