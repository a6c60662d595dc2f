/*
 * Builds a scrambled ini reader, freed again when Init fails.
 */
#include "catalogue/info_ini.h"

#include <memory>

CZelIni* zelLoadInfoIni(const char* path)
{
    std::unique_ptr<CZelIni> ini(new CZelIni(ZELINI_SCRAMBLED));
    return ini->Init(path) ? ini.release() : nullptr;
}
