#include "database/data_raw_in_file.h"

DataRawInFile::~DataRawInFile()
{
    if (m_lpFile)
        std::fclose(m_lpFile);
}

char* DataRawInFile::fgets(char* buffer, int size)
{
    return m_lpFile ? std::fgets(buffer, size, m_lpFile) : nullptr;
}

int DataRawInFile::fgetc()
{
    return m_lpFile ? std::fgetc(m_lpFile) : EOF;
}

unsigned DataRawInFile::fread(void* buffer, unsigned size, unsigned count)
{
    return m_lpFile ? static_cast<unsigned>(std::fread(buffer, size, count, m_lpFile)) : 0;
}
