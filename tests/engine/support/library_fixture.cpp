/*
 * Copies the built library into the test's directory, optionally with a root-override ini beside
 * it, loads the copy and binds every function named by ZELTEST_ZELTTS_FUNCTIONS into m_api. A load
 * or bind failure throws. Unload clears the table and closes the handle, and the destructor calls
 * it.
 */
#include "engine/support/library_fixture.h"

#include <dlfcn.h>

#include <filesystem>
#include <stdexcept>

namespace zeltest {

const char LibraryFixture::kLibraryName[] = "libzeltts.so";
const char LibraryFixture::kRootIniName[] = "libzeltts.ini";

LibraryFixture::LibraryFixture(const TempDir& dir, const std::string& rootKey)
    : m_path(dir.File(kLibraryName)), m_handle(nullptr)
{
    std::filesystem::copy_file(ZEL_TTS_LIBRARY, m_path, std::filesystem::copy_options::overwrite_existing);
    if (!rootKey.empty())
        dir.Write(kRootIniName, RootIni(rootKey));
    // Local: the copy's symbols never stand in for another copy's.
    m_handle = dlopen(m_path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!m_handle) {
        const char* error = dlerror();
        throw std::runtime_error("cannot load " + m_path + ": " + (error ? error : "?"));
    }
// A constructor that throws never runs the destructor, so a failed bind calls Unload itself.
#define ZELTEST_ZELTTS_BIND(name)                                                      \
    m_api.name = reinterpret_cast<decltype(m_api.name)>(dlsym(m_handle, #name));       \
    if (!m_api.name) {                                                                 \
        Unload();                                                                      \
        throw std::runtime_error(std::string(#name) + " is not exported by " + m_path); \
    }
    ZELTEST_ZELTTS_FUNCTIONS(ZELTEST_ZELTTS_BIND)
#undef ZELTEST_ZELTTS_BIND
}

LibraryFixture::~LibraryFixture()
{
    Unload();
}

void LibraryFixture::Unload()
{
    // The table is cleared first, so no pointer into the closed library is left behind.
    m_api = ZelTtsApi();
    if (m_handle) {
        dlclose(m_handle);
        m_handle = nullptr;
    }
}

std::string LibraryFixture::RootIni(const std::string& rootKey)
{
    return "[Kernel]\nRootKey=" + rootKey + "\n";
}

} // namespace zeltest
