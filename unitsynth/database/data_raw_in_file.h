#ifndef UNITSYNTH_DATA_RAW_IN_FILE_H
#define UNITSYNTH_DATA_RAW_IN_FILE_H

#include <cstdio>

#include "database/data_in_file.h"

// Reads a stdio stream it owns and closes. A null stream (a file that did
// not open) reads as an empty one.
class DataRawInFile : public DataInFile {
public:
    explicit DataRawInFile(FILE* file) : DataInFile(file) {}
    ~DataRawInFile() override;

    bool is_open() const { return m_lpFile != nullptr; }
};

#endif
