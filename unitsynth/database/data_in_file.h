#ifndef UNITSYNTH_DATA_IN_FILE_H
#define UNITSYNTH_DATA_IN_FILE_H

#include <cstdio>

#include "database/data_in_handler.h"

// Reads a stdio stream that stays the caller's: the destructor leaves it
// open (DataRawInFile is the reader that owns its stream). A missing
// stream reads as an empty one.
class DataInFile : public DataInHandler {
public:
    explicit DataInFile(FILE* file) : m_lpFile(file) {}
    ~DataInFile() override {}
    DataInFile(const DataInFile&) = delete;
    DataInFile& operator=(const DataInFile&) = delete;

    char* fgets(char* buffer, int size) override;
    int fgetc() override;
    unsigned fread(void* buffer, unsigned size, unsigned count) override;

protected:
    FILE* m_lpFile;
};

#endif
