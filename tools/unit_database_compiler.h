#ifndef ZELTOOLS_UNIT_DATABASE_COMPILER_H
#define ZELTOOLS_UNIT_DATABASE_COMPILER_H

#include <string>

// Compiles the text forms of a unit database (alphabet, "NUUT1.0" units,
// optional diphone substitutions: empty path for none) into the binary
// "NUUL0.2" file at output. The file appears whole or not at all. Once per
// process. Returns false and sets error on failure.
bool compile_unit_database(const std::string& alphabetPath, const std::string& nuutPath,
                           const std::string& substitutionPath, const std::string& outputPath, std::string& error);

#endif
