/*
 * Implements ini variables and the one process-wide container that finds and expands them.
 * Instance creates the container on first use. A static object's destructor calls ReleaseUnused,
 * which frees it only once no file is registered. Names are sorted by their percent signs, dots
 * and colons, then looked up in the global list, in the given file's locals, or in a registered
 * module's locals. Container methods that use its lists hold the recursive zelConfigLock(), so
 * GetVar may call FindModule while already holding it. Expansion replaces text pass by pass within
 * fixed bounds, and ExpandVars stores each result beside the variable's real value.
 */
#include "config/zelinivars.h"

#include <cstdlib>
#include <cstring>
#include <mutex>

#include "config/zelconfiglock.h"
#include "config/zelini.h"

namespace {

using Guard = std::lock_guard<std::recursive_mutex>;

// Returns the first item that match accepts, or null; the list holds untyped pointers, so T must
// be the type the list was filled with.
template <typename T, typename F>
T* FindItem(const CZelListPointer& list, F match)
{
    for (list_item* p = list.GetHeadPosition(); p; p = p->next) {
        T* item = static_cast<T*>(p->data);
        if (match(item))
            return item;
    }
    return nullptr;
}

bool Contains(const CZelString& text, const char* part)
{
    return text.Find(part) >= 0;
}

// Non-overlapping occurrences, counted as CZelString::Replace replaces them.
int CountOccurrences(const CZelString& text, const char* part)
{
    int count = 0;
    int length = static_cast<int>(strlen(part));
    // Each search starts after the last match: "%A%A%" holds "%A%" once, since the second search
    // starts at 3; "%A%%A%" holds it twice, at 0 and 3.
    for (int at = text.Find(part); at >= 0; at = text.Find(part, at + length))
        ++count;
    return count;
}

} // namespace

// ---- CVar

CVar::CVar(const char* name, const char* value, const char* comment, bool global, CZelIni* module)
    : m_lpszName(name), m_lpszComment(comment), m_lpszRealValue(value), m_bGlobal(global), m_lpModule(module)
{
}

bool CVar::SetVar(const char* value)
{
    if (!value || m_bReadOnly)
        return false;
    m_lpszRealValue = value;
    // With the expansion cleared, GetValue returns the new raw value until ExpandVars runs again.
    m_lpszValue.Clear();
    return true;
}

const char* CVar::GetFullName()
{
    // The full name is built once and kept; later calls return it even if the module's name has
    // changed since.
    if (!m_lpszFullName.IsEmpty())
        return m_lpszFullName;
    const char* module = m_lpModule ? m_lpModule->GetModule() : nullptr;
    // Without a named module nothing is cached, so this test runs again on every call.
    if (!module || !*module)
        return m_lpszName;
    CVarContainer::CreateFullName(module, m_lpszName, m_lpszFullName);
    return m_lpszFullName;
}

// ---- CVarContainer

namespace {

CVarContainer* g_lpContainer = nullptr;

// The container itself lives on the heap, so it can outlive this object while a file is still
// registered.
struct ContainerRelease {
    ~ContainerRelease() { CVarContainer::ReleaseUnused(); }
} g_containerRelease;

} // namespace

CVarContainer& CVarContainer::Instance()
{
    Guard guard(zelConfigLock());
    if (!g_lpContainer)
        g_lpContainer = new CVarContainer;
    return *g_lpContainer;
}

void CVarContainer::ReleaseUnused()
{
    Guard guard(zelConfigLock());
    if (!g_lpContainer || !g_lpContainer->m_inis.IsEmpty())
        return;
    // Globals belong to the container, so they are deleted before it.
    g_lpContainer->ResetGlobalVars();
    delete g_lpContainer;
    g_lpContainer = nullptr;
}

bool CVarContainer::IsVar(const char* name)
{
    size_t length = name ? strlen(name) : 0;
    // "%A%" passes; "%" alone fails, since one character cannot be both the opening and the
    // closing sign.
    return length >= 2 && name[0] == '%' && name[length - 1] == '%';
}

bool CVarContainer::IsVarLocal(const char* name)
{
    return IsVar(name) && !strchr(name, '.');
}

// Reading name[2] stays in bounds: IsVarLocal already requires at least two characters plus the
// terminator.
bool CVarContainer::IsVarGlobal(const char* name)
{
    // "::" as the second and third characters, as in '%::X%'; any other
    // colon makes no global.
    return IsVarLocal(name) && name[1] == ':' && name[2] == ':';
}

bool CVarContainer::ExtractParts(const char* name, CZelString& module, CZelString& var)
{
    module.Empty();
    var.Empty();
    // Only dotted names pass. For "%SYS.PATH%" the first dot is at 4, module takes the 3
    // characters "SYS", and var becomes "%" + "PATH%" = "%PATH%".
    if (!IsVar(name) || IsVarLocal(name))
        return false;
    const char* dot = strchr(name, '.');
    module = CZelString(name + 1, static_cast<int>(dot - name - 1));
    var = CZelString('%', 1) + (dot + 1);
    return true;
}

bool CVarContainer::CreateFullName(const char* module, const char* name, CZelString& out)
{
    if (!module || !name)
        return false;
    // Module "SYS" with "%PATH%" gives "%SYS.PATH%". With "PATH" it first gives "%SYS.PATH", and
    // the closing sign is then added.
    out = CZelString('%', 1) + module + '.' + (name[0] == '%' ? name + 1 : name);
    if (out.GetLength() < 2 || out[out.GetLength() - 1] != '%')
        out += '%';
    return true;
}

bool CVarContainer::AddIni(CZelIni* ini)
{
    Guard guard(zelConfigLock());
    if (!ini || m_inis.Find(ini))
        return false;
    if (m_inis.IsEmpty())
        InitSysVar();
    m_inis.AddTail(ini);
    return true;
}

bool CVarContainer::RemoveIni(CZelIni* ini)
{
    Guard guard(zelConfigLock());
    // Globals drop this file as their origin even when the file is not registered.
    for (list_item* p = m_globals.GetHeadPosition(); p; p = p->next) {
        CVar* var = static_cast<CVar*>(p->data);
        if (var->m_lpModule == ini)
            var->m_lpModule = nullptr;
    }
    list_item* position = m_inis.Find(ini);
    if (!position)
        return false;
    m_inis.RemoveAt(position);
    return true;
}

CZelIni* CVarContainer::FindModule(const char* module)
{
    if (!module)
        return nullptr;
    Guard guard(zelConfigLock());
    return FindItem<CZelIni>(m_inis, [module](CZelIni* ini) {
        // Module names compare ignoring case; a file without a module name never matches.
        return ini->GetModule() && stricmp(ini->GetModule(), module) == 0;
    });
}

CVar* CVarContainer::GetVar(const char* name, CZelIni* ini)
{
    Guard guard(zelConfigLock());
    // The global test comes first because "%::X%" also passes IsVarLocal.
    if (IsVarGlobal(name))
        return GetGlobalVar(name);
    if (IsVarLocal(name))
        return ini ? ini->FindLocalVar(name) : nullptr;
    CZelString module, var;
    if (!ExtractParts(name, module, var))
        return nullptr;
    CZelIni* owner = FindModule(module);
    return owner ? owner->FindLocalVar(var) : nullptr;
}

bool CVarContainer::AddVar(CVar* var)
{
    if (!var)
        return false;
    Guard guard(zelConfigLock());
    if (IsVarGlobal(var->GetName())) {
        // A second global with the same name, ignoring case, is refused, and the caller keeps
        // ownership.
        if (GetGlobalVar(var->GetName()))
            return false;
        m_globals.AddTail(var);
        return true;
    }
    // Only an undotted name with a file goes to that file; anything else is refused.
    if (IsVarLocal(var->GetName()) && var->m_lpModule) {
        var->m_lpModule->AddLocalVar(var);
        return true;
    }
    return false;
}

bool CVarContainer::AddVar(const char* name, const char* value, CZelIni* ini)
{
    if (!name || !value)
        return false;
    Guard guard(zelConfigLock());
    if (IsVarGlobal(name)) {
        // Unlike the CVar overload, an existing global is updated instead of refused; this fails
        // for a read-only one.
        if (CVar* existing = GetGlobalVar(name))
            return existing->SetVar(value);
        m_globals.AddTail(new CVar(name, value, "", true, ini));
        return true;
    }
    if (IsVarLocal(name) && ini) {
        ini->AddLocalVar(new CVar(name, value, "", false, ini));
        return true;
    }
    return false;
}

bool CVarContainer::SetVar(const char* name, const char* value)
{
    Guard guard(zelConfigLock());
    CZelString module, var;
    if (!ExtractParts(name, module, var))
        return false;
    CZelIni* owner = FindModule(module);
    return owner && owner->SetVar(var, value);
}

bool CVarContainer::Replace(CZelString& text, CVar* var, const char* name, int& replaced)
{
    int count = CountOccurrences(text, name);
    if (count == 0)
        return true;
    const char* value = var->GetValue();
    // Change in length: 3 occurrences of a 3-character name replaced by a 10-character value add 3
    // * 7 = 21 characters.
    long long grown = static_cast<long long>(count) * (static_cast<long long>(strlen(value)) - strlen(name));
    // The check runs before any replacement, so a refused variable leaves the text as it was.
    if (text.GetLength() + grown > kMaxExpandedLength)
        return false;
    replaced += text.Replace(name, value);
    return true;
}

bool CVarContainer::ExpandString(CZelString& text, CZelIni* ini)
{
    Guard guard(zelConfigLock());
    // replaced starts at 1 so the first pass runs. The loop ends after a pass that replaced
    // nothing or once no "%" is left. Still having work at pass kMaxExpandPasses returns false
    // with the text partly expanded.
    int replaced = 1;
    for (int pass = 0; replaced > 0 && Contains(text, "%"); ++pass) {
        if (pass == kMaxExpandPasses)
            return false;
        replaced = 0;
        // Each group is tried only when its marker could match: "%::" for globals, a named file
        // for its locals, "." for qualified names.
        if (Contains(text, "%::")) {
            for (list_item* p = m_globals.GetHeadPosition(); p; p = p->next) {
                CVar* var = static_cast<CVar*>(p->data);
                if (!Replace(text, var, var->GetName(), replaced))
                    return false;
            }
        }
        if (ini && ini->GetModule()) {
            for (list_item* p = ini->m_vars.GetHeadPosition(); p; p = p->next) {
                CVar* var = static_cast<CVar*>(p->data);
                if (!Replace(text, var, var->GetName(), replaced))
                    return false;
            }
        }
        if (Contains(text, ".")) {
            for (list_item* f = m_inis.GetHeadPosition(); f; f = f->next) {
                CZelIni* module = static_cast<CZelIni*>(f->data);
                const char* name = module->GetModule();
                // A module whose name is absent from the text cannot be referred to, so its
                // variables are skipped.
                if (!name || !*name || !Contains(text, name))
                    continue;
                for (list_item* p = module->m_vars.GetHeadPosition(); p; p = p->next) {
                    CVar* var = static_cast<CVar*>(p->data);
                    // The module has a name here, so GetFullName gives the qualified "%MODULE.X%"
                    // form.
                    if (!Replace(text, var, var->GetFullName(), replaced))
                        return false;
                }
            }
        }
    }
    return true;
}

char* CVarContainer::ExpandString(const char* text, CZelIni* ini)
{
    if (!text)
        return nullptr;
    CZelString expanded(text);
    ExpandString(expanded, ini);
    // The bool result is dropped: text stopped by a bound comes back partly expanded.
    return strdup(expanded);
}

bool CVarContainer::ExpandVars()
{
    Guard guard(zelConfigLock());
    bool complete = true;
    // Each value is expanded from its real value, not an earlier expansion, so a repeat run starts
    // afresh. One stopped expansion makes complete false, but every variable is still processed.
    auto expand = [&](CVar* var, CZelIni* ini) {
        CZelString value(var->GetRealValue());
        complete = ExpandString(value, ini) && complete;
        var->m_lpszValue.Set(value);
    };
    // Globals are expanded with no file, so their local references are not replaced; qualified
    // names still are.
    for (list_item* p = m_globals.GetHeadPosition(); p; p = p->next)
        expand(static_cast<CVar*>(p->data), nullptr);
    for (list_item* f = m_inis.GetHeadPosition(); f; f = f->next) {
        CZelIni* ini = static_cast<CZelIni*>(f->data);
        for (list_item* p = ini->m_vars.GetHeadPosition(); p; p = p->next)
            expand(static_cast<CVar*>(p->data), ini);
    }
    return complete;
}

int CVarContainer::GetNumGlobalVars()
{
    Guard guard(zelConfigLock());
    return m_globals.GetCount();
}

CVar* CVarContainer::GetGlobalVar(unsigned long index)
{
    Guard guard(zelConfigLock());
    // An index at or past the count gives null.
    if (index >= static_cast<unsigned long>(m_globals.GetCount()))
        return nullptr;
    return static_cast<CVar*>(m_globals.GetAt(m_globals.FindIndex(static_cast<int>(index))));
}

CVar* CVarContainer::GetGlobalVar(const char* name)
{
    if (!name || !*name)
        return nullptr;
    Guard guard(zelConfigLock());
    // Names compare ignoring case, so "%::A%" and "%::a%" are one global.
    return FindItem<CVar>(m_globals, [name](CVar* var) { return stricmp(var->GetName(), name) == 0; });
}

void CVarContainer::ResetGlobalVars()
{
    Guard guard(zelConfigLock());
    // Every global is deleted; pointers returned earlier by GetGlobalVar or GetVar must not be
    // used afterwards.
    while (!m_globals.IsEmpty())
        delete static_cast<CVar*>(m_globals.RemoveHead());
}

void CVarContainer::DumpVar(CZelString& out)
{
    Guard guard(zelConfigLock());
    for (list_item* p = m_globals.GetHeadPosition(); p; p = p->next) {
        CVar* var = static_cast<CVar*>(p->data);
        // Appends to out; GetValue gives the expanded value once ExpandVars has run.
        out += var->GetName();
        out += '\t';
        out += var->GetValue();
        out += '\n';
    }
}
