#ifndef UNITSYNTH_DATA_IN_HANDLER_H
#define UNITSYNTH_DATA_IN_HANDLER_H

// Byte input of the voice data files (unit database, coefficients). The
// three operations mean and return what the stdio functions of the same
// names do.

class DataInHandler {
public:
    virtual ~DataInHandler() {}
    virtual char* fgets(char* buffer, int size) = 0;
    virtual int fgetc() = 0;
    virtual unsigned fread(void* buffer, unsigned size, unsigned count) = 0;
};

#endif
