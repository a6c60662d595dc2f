// zelfake_module.h - loading a stand-in library in a test and reaching its
// control functions (C++ only; see zelfake_nlp.h and zelfake_synth.h).
#ifndef ZELFAKE_MODULE_H
#define ZELFAKE_MODULE_H

#include <dlfcn.h>

#include <stddef.h>
#include <stdexcept>
#include <string>
#include <vector>

namespace zelfake {

// A stand-in's journal keeps its newest lines, this many bytes at most
// (with a first line that says older ones were dropped), so that a long
// text or a long run does not make it grow without end.
inline constexpr size_t kJournalLimit = size_t(1) << 20;
inline constexpr char kJournalDropped[] = "(older lines dropped)\n";

// A loaded stand-in: keeps its own reference to the library and binds
// functions by name (null when the variant lacks them). Loading the path
// the engine loads gives the same copy of the library as the engine's.
class Module {
public:
    explicit Module(const char* path) : m_lib(dlopen(path, RTLD_NOW | RTLD_LOCAL))
    {
        if (!m_lib)
            throw std::runtime_error(std::string("cannot load ") + path + ": " + dlerror());
    }
    ~Module() { dlclose(m_lib); }
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;

    template <class F> F fn(const std::string& name) const
    {
        return reinterpret_cast<F>(dlsym(m_lib, name.c_str()));
    }
    // The function, which must exist.
    template <class F> F need(const std::string& name) const
    {
        F f = fn<F>(name);
        if (!f)
            throw std::runtime_error("missing " + name);
        return f;
    }

private:
    void* m_lib;
};

// Those of names that module does not export, separated by blanks.
template <class Names> std::string MissingFunctions(const Module& module, const Names& names)
{
    std::string missing;
    for (const char* name : names)
        if (!module.fn<void*>(name))
            missing += (missing.empty() ? "" : " ") + std::string(name);
    return missing;
}

// The control functions every scripted stand-in exports under its prefix:
// PREFIX_script, PREFIX_journal, PREFIX_reset.
class Control {
public:
    Control(const char* path, const std::string& prefix)
        : m_module(path),
          m_script(m_module.need<int (*)(const char*)>(prefix + "_script")),
          m_journal(m_module.need<size_t (*)(char*, size_t)>(prefix + "_journal")),
          m_reset(m_module.need<void (*)(void)>(prefix + "_reset"))
    {
    }

    const Module& module() const { return m_module; }
    // 0, or the number of the script's first bad line.
    int script(const std::string& text) const { return m_script(text.c_str()); }
    // Clears the script and the journal.
    void reset() const { m_reset(); }
    std::string journal() const
    {
        std::vector<char> buffer(m_journal(nullptr, 0) + 1);
        m_journal(buffer.data(), buffer.size());
        return buffer.data();
    }

private:
    Module m_module;
    int (*m_script)(const char*);
    size_t (*m_journal)(char*, size_t);
    void (*m_reset)(void);
};

} // namespace zelfake

#endif
