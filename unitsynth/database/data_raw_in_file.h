#ifndef UNITSYNTH_DATA_RAW_IN_FILE_H
#define UNITSYNTH_DATA_RAW_IN_FILE_H

#include <cstdio>

#include "database/data_in_handler.h"

// Reads a stdio stream it owns and closes. A null stream (a file that did
// not open) reads as an empty one.
class DataRawInFile : public DataInHandler {
public:
    explicit DataRawInFile(FILE* file) : m_lpFile(file) {}
    ~DataRawInFile() override;
    DataRawInFile(const DataRawInFile&) = delete;
    DataRawInFile& operator=(const DataRawInFile&) = delete;

    char* fgets(char* buffer, int size) override;
    int fgetc() override;
    unsigned fread(void* buffer, unsigned size, unsigned count) override;

    bool is_open() const { return m_lpFile != nullptr; }

private:
    FILE* m_lpFile;
};

#endif
