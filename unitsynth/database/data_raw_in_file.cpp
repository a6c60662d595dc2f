/*
 * Closes the owned stream, if one opened, when the reader is destroyed.
 */
#include "database/data_raw_in_file.h"

DataRawInFile::~DataRawInFile()
{
    if (m_lpFile)
        std::fclose(m_lpFile);
}
