#ifndef UNITSYNTH_DATA_IN_FILE_H
#define UNITSYNTH_DATA_IN_FILE_H

#include <cstdio>

#include "database/data_in_handler.h"

// Reads a stdio stream that stays the caller's: the destructor leaves it open.
class DataInFile : public DataInHandler {
public:
    explicit DataInFile(FILE* file) : m_lpFile(file) {}
    ~DataInFile() override {}

    char* fgets(char* buffer, int size) override;
    int fgetc() override;
    unsigned fread(void* buffer, unsigned size, unsigned count) override;

private:
    FILE* m_lpFile;
};

#endif
