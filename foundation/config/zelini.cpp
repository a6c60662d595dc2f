/*
 * Reads ini text into a list of sections, each owning its keys, and each key owning its
 * comma-separated values. Lines of the "[var]" section become variables handed to the shared
 * CVarContainer. ReadFile opens the file, registers %THIS% and %THIS_DIR%, and feeds each line to
 * ParseLine, which carries the current section, whether "[var]" is open and a pending comment from
 * one line to the next. Nothing is expanded while reading: Expand, called afterwards, expands the
 * container's variables and then every section's name and key values. Work on the container and on
 * m_vars holds zelConfigLock.
 */
#include "config/zelini.h"

#include <cstdlib>
#include <cstring>
#include <mutex>

#include "config/zelconfiglock.h"
#include "config/zeliniscramble.h"
#include "files/zelfile.h"
#include "files/zelpath.h"

namespace {

using Guard = std::lock_guard<std::recursive_mutex>;

// Only spaces and tabs count as blanks; other whitespace stays in names and values.
const char kBlanks[] = " \t";

CZelString Trimmed(const CZelString& text)
{
    CZelString result(text);
    result.TrimLeft(kBlanks);
    result.TrimRight(kBlanks);
    return result;
}

// Position of the first separator outside double quotes, or ZEL_NOT_FOUND.
int FindOutsideQuotes(const CZelString& text, char separator, int start = 0)
{
    bool quoted = false;
    for (int i = start; i < text.GetLength(); ++i) {
        // Quotes are not removed, only counted, so an unclosed quote hides every later separator
        // on the line.
        if (text[i] == '"')
            quoted = !quoted;
        else if (text[i] == separator && !quoted)
            return i;
    }
    return ZEL_NOT_FOUND;
}

// Text before a byte 0xFF, without surrounding blanks.
CZelString CutAtFF(const CZelString& text)
{
    // Everything from the first 0xFF byte on is dropped.
    int ff = text.Find('\xFF');
    return Trimmed(ff >= 0 ? text.Left(ff) : text);
}

// The name of a section header "[name]", or empty when content is none.
CZelString HeaderName(const CZelString& content)
{
    if (content.IsEmpty() || content[0] != '[')
        return CZelString();
    int close = content.Find(']', 1);
    if (close < 0)
        return CZelString();
    // Only the text up to the first "]" counts, and any further "[" is removed: "[ Voice ] x"
    // gives "Voice", "[[a]" gives "a".
    CZelString name = content.Mid(1, close - 1);
    name.Remove('[');
    return Trimmed(name);
}

template <typename T>
T* ItemAt(const CZelListPointer& list, unsigned long index)
{
    // An index past the end gives null instead of reaching FindIndex.
    if (index >= static_cast<unsigned long>(list.GetCount()))
        return nullptr;
    return static_cast<T*>(list.GetAt(list.FindIndex(static_cast<int>(index))));
}

template <typename T>
void DeleteAll(CZelListPointer& list)
{
    while (!list.IsEmpty())
        delete static_cast<T*>(list.RemoveHead());
}

const char kRule[] = "----------------------------------------\n";

void DumpVarList(FILE* out, const CZelListPointer& vars)
{
    fprintf(out, "Num of Vars : %ld\n", static_cast<long>(vars.GetCount()));
    long n = 0;
    for (list_item* p = vars.GetHeadPosition(); p; p = p->next) {
        CVar* var = static_cast<CVar*>(p->data);
        fprintf(out, "\tVAR #%ld\n", n++);
        fprintf(out, "\t\tName : %s\n", var->GetName());
        fprintf(out, "\t\tReal Value : %s\n", var->GetRealValue());
        fprintf(out, "\t\tExpanded : %s\n", var->GetValue());
        // An empty comment gets no line.
        if (*var->GetComment())
            fprintf(out, "\t\tComment : %s\n", var->GetComment());
        fprintf(out, "\n");
    }
    fputs(kRule, out);
}

} // namespace

// ---- CIniKey

CIniKey::CIniKey(int index, const char* name, const char* valueText, const char* comment)
    : m_nIndex(index), m_lpszName(name), m_lpszComment(comment), m_lpszValue(valueText)
{
}

CIniKey::~CIniKey()
{
    DeleteAll<CValue>(m_values);
}

const char* CIniKey::GetValue(unsigned long index) const
{
    CValue* value = ItemAt<CValue>(m_values, index);
    if (!value)
        return nullptr;
    // Before Expand has run, the value comes back as read.
    return value->m_lpszExpanded.IsSet() ? value->m_lpszExpanded.Get() : value->GetRaw();
}

const char* CIniKey::GetRealValue(unsigned long index) const
{
    CValue* value = ItemAt<CValue>(m_values, index);
    return value ? value->GetRaw() : nullptr;
}

CIniKey::CValue* CIniKey::GetValueStruct(int index) const
{
    return index < 0 ? nullptr : ItemAt<CValue>(m_values, static_cast<unsigned long>(index));
}

void CIniKey::Expand(CVarContainer& vars, CZelIni* ini)
{
    CZelString joined;
    for (list_item* p = m_values.GetHeadPosition(); p; p = p->next) {
        CValue* value = static_cast<CValue*>(p->data);
        // Each value is expanded on its own, and the results are joined with "," to replace the
        // whole text. For "a,,b" only "a" was stored, so GetValue() becomes "a" after expansion.
        CZelString expanded(value->m_lpszRaw);
        vars.ExpandString(expanded, ini);
        value->m_lpszExpanded.Set(expanded);
        if (p != m_values.GetHeadPosition())
            joined += ',';
        joined += expanded;
    }
    // A key read without "=" stays without a whole value.
    if (m_lpszValue.IsSet())
        m_lpszValue.Set(joined);
}

// ---- CSection

CSection::CSection(int index, const char* name, const char* comment)
    : m_nIndex(index), m_lpszComment(comment), m_lpszRealName(name), m_lpszName(name)
{
}

CSection::~CSection()
{
    DeleteAll<CIniKey>(m_keys);
}

CIniKey* CSection::GetKey(unsigned long index) const
{
    return ItemAt<CIniKey>(m_keys, index);
}

CIniKey* CSection::GetKey(const char* name) const
{
    if (!name)
        return nullptr;
    for (list_item* p = m_keys.GetHeadPosition(); p; p = p->next) {
        CIniKey* key = static_cast<CIniKey*>(p->data);
        // Names are compared without regard to case, and with duplicate names the first key wins.
        if (stricmp(key->GetName(), name) == 0)
            return key;
    }
    return nullptr;
}

CIniKey* CSection::AddKey(const char* name, const char* valueText, const char* comment)
{
    // Key indices start at 1.
    CIniKey* key = new CIniKey(m_keys.GetCount() + 1, name, valueText, comment);
    m_keys.AddTail(key);
    return key;
}

// ---- CZelIni

CZelIni::CZelIni(int flags) : m_nFlags(static_cast<unsigned>(flags))
{
}

CZelIni::~CZelIni()
{
    // The file is first taken out of the shared container, then its sections and variables are
    // deleted, all under the lock.
    Guard guard(zelConfigLock());
    CVarContainer::Instance().RemoveIni(this);
    ClearMemory();
}

bool CZelIni::Init(const char* path)
{
    if (!path || strlen(path) >= static_cast<size_t>(kMaxPath))
        return false;
    // The path is kept even when reading then fails.
    m_szPath = path;
    if (!ReadFile(path))
        return false;
    Guard guard(zelConfigLock());
    // GetModule stays null without a "[var]" section, and becomes "" when there is no %NAME%. Only
    // this file's own variables are searched.
    if (m_bHasVarSection) {
        CVar* name = FindLocalVar("%NAME%");
        m_lpszModule.Set(name ? name->GetValue() : "");
    }
    return true;
}

bool CZelIni::ReadLine(CZelString& line, FILE* file)
{
    char* buffer = nullptr;
    size_t capacity = 0;
    // getline grows the buffer to fit any line. The buffer is freed on failure as well, since
    // getline may already have allocated it.
    ssize_t length = getline(&buffer, &capacity, file);
    if (length < 0) {
        free(buffer);
        return false;
    }
    // The whole line is decoded in place before the NUL cut below.
    if (m_nFlags & ZELINI_SCRAMBLED)
        zelIniDecode(buffer, static_cast<size_t>(length));
    // A NUL byte ends the text of the line.
    line = CZelString(buffer, static_cast<int>(strnlen(buffer, static_cast<size_t>(length))));
    free(buffer);
    return true;
}

bool CZelIni::ReadFile(const char* path)
{
    if (!path || strlen(path) >= static_cast<size_t>(kMaxPath))
        return false;
    // Only a regular file: a FIFO would block and a device read on.
    FILE* file = CZelFile::OpenRegular(path, "r");
    // A file that cannot be opened registers nothing in the container.
    if (!file)
        return false;

    Guard guard(zelConfigLock());
    CVarContainer& vars = CVarContainer::Instance();
    CZelPathComponent split(path);
    // Registered before any line is parsed, so variables and values in the file can refer to the
    // file and its directory.
    vars.AddVar("%THIS%", path, this);
    vars.AddVar("%THIS_DIR%", split.GetFilePath(), this);

    CSection* current = nullptr;
    bool inVars = false;
    CZelString pendingComment;
    CZelString line;
    while (ReadLine(line, file))
        ParseLine(line, current, inVars, pendingComment);
    // On a read error the lines parsed so far stay in the object.
    bool ok = !ferror(file);
    fclose(file);
    return ok;
}

void CZelIni::ParseLine(CZelString& line, CSection*& current, bool& inVars, CZelString& pendingComment)
{
    // Trailing carriage returns and spaces go too, but not tabs. Only a ";" in the very first
    // column makes the line a comment that is skipped.
    line.TrimRight('\n');
    line.TrimRight('\r');
    line.TrimRight(' ');
    if (line.IsEmpty() || line[0] == ';')
        return;

    int semicolon = FindOutsideQuotes(line, ';');
    CZelString content = Trimmed(semicolon >= 0 ? line.Left(semicolon) : line);
    // The comment is the text after the first unquoted ";", up to any 0xFF byte.
    if (semicolon >= 0)
        pendingComment = CutAtFF(line.Mid(semicolon + 1));

    CZelString header = HeaderName(content);
    // "[var]" in any case opens the variable section without creating a section. Its comment is
    // kept, even across skipped lines, for the next content line.
    if (!header.IsEmpty() && header.CompareNoCase("var") == 0) {
        // The comment of a "[var]" line goes to the first variable.
        inVars = true;
        m_bHasVarSection = true;
        return;
    }
    if (!header.IsEmpty()) {
        inVars = false;
        // Section indices start at 1, and the section takes this line's comment.
        current = new CSection(m_sections.GetCount() + 1, header, pendingComment);
        m_sections.AddTail(current);
    } else if (inVars) {
        CVarContainer& vars = CVarContainer::Instance();
        vars.AddIni(this);
        int equal = FindOutsideQuotes(content, '=');
        CZelString name = Trimmed(equal >= 0 ? content.Left(equal) : content);
        // A variable line without "=" gets an empty value.
        CZelString value = equal >= 0 ? CutAtFF(content.Mid(equal + 1)) : CZelString();
        CVar* var = new CVar(name, value, pendingComment, CVarContainer::IsVarGlobal(name), this);
        // If the container refuses the variable, it is deleted here.
        if (!vars.AddVar(var))
            delete var;
    } else if (current) {
        int equal = FindOutsideQuotes(content, '=');
        CZelString name = Trimmed(equal >= 0 ? content.Left(equal) : content);
        CZelString text = equal >= 0 ? content.Mid(equal + 1) : CZelString();
        // A key is created even without "=", with a null whole value and no values.
        CIniKey* key = current->AddKey(name, equal >= 0 ? text.c_str() : nullptr, pendingComment);
        // Values from the left up to the first empty one.
        for (int start = 0; equal >= 0;) {
            int comma = FindOutsideQuotes(text, ',', start);
            CZelString piece = Trimmed(comma >= 0 ? text.Mid(start, comma - start) : text.Mid(start));
            if (piece.IsEmpty())
                break;
            key->AddValue(piece);
            if (comma < 0)
                break;
            start = comma + 1;
        }
    }
    // A comment belongs to its own line only; the "[var]" return above is the one path that keeps
    // it.
    pendingComment.Empty();
}

CSection* CZelIni::GetSection(unsigned long index) const
{
    return ItemAt<CSection>(m_sections, index);
}

const char* CZelIni::GetSectionName(unsigned long index) const
{
    CSection* section = GetSection(index);
    return section ? section->GetName() : nullptr;
}

CSection* CZelIni::GetSection(const char* name) const
{
    int index = GetSectionIndex(name);
    return index < 0 ? nullptr : GetSection(static_cast<unsigned long>(index));
}

int CZelIni::GetSectionIndex(const char* name) const
{
    if (!name || !*name)
        return ZEL_NOT_FOUND;
    int index = 0;
    // The position counted here starts at 0, unlike CSection::GetIndex, which starts at 1.
    for (list_item* p = m_sections.GetHeadPosition(); p; p = p->next, ++index) {
        if (stricmp(static_cast<CSection*>(p->data)->GetName(), name) == 0)
            return index;
    }
    return ZEL_NOT_FOUND;
}

int CZelIni::GetNumKeys(unsigned long section) const
{
    CSection* found = GetSection(section);
    // ZEL_NOT_FOUND when there is no such section.
    return found ? found->GetNumKeys() : ZEL_NOT_FOUND;
}

CIniKey* CZelIni::GetKey(unsigned long section, unsigned long key) const
{
    CSection* found = GetSection(section);
    return found ? found->GetKey(key) : nullptr;
}

CIniKey* CZelIni::GetKey(const char* section, const char* key) const
{
    CSection* found = GetSection(section);
    return found ? found->GetKey(key) : nullptr;
}

int CZelIni::GetNumVars()
{
    // m_vars is filled through the container, so it is read under the lock.
    Guard guard(zelConfigLock());
    return m_vars.GetCount();
}

CVar* CZelIni::GetVar(unsigned long index)
{
    Guard guard(zelConfigLock());
    return ItemAt<CVar>(m_vars, index);
}

CVar* CZelIni::FindLocalVar(const char* name) const
{
    // Callers hold the lock.
    for (list_item* p = m_vars.GetHeadPosition(); p; p = p->next) {
        CVar* var = static_cast<CVar*>(p->data);
        if (stricmp(var->GetName(), name) == 0)
            return var;
    }
    return nullptr;
}

CVar* CZelIni::GetVar(const char* name)
{
    if (!name || !*name)
        return nullptr;
    Guard guard(zelConfigLock());
    if (CVar* var = FindLocalVar(name))
        return var;
    // Not found in this file, the name is looked up in the container with no file given.
    return CVarContainer::Instance().GetVar(name, nullptr);
}

bool CZelIni::SetVar(const char* name, const char* value)
{
    if (!name || !value)
        return false;
    Guard guard(zelConfigLock());
    CVarContainer& vars = CVarContainer::Instance();
    // The order is an existing variable, then a global name, then a module-qualified name whose
    // module the container knows; anything else becomes a new variable of this file.
    if (CVar* var = GetVar(name))
        return var->SetVar(value);
    if (CVarContainer::IsVarGlobal(name))
        return vars.AddVar(name, value, this);
    CZelString module, local;
    if (CVarContainer::ExtractParts(name, module, local) && vars.FindModule(module))
        return vars.SetVar(name, value);
    return vars.AddVar(name, value, this);
}

int CZelIni::GetNumGlobalVars()
{
    return CVarContainer::Instance().GetNumGlobalVars();
}

CVar* CZelIni::GetGlobalVar(unsigned long index)
{
    return CVarContainer::Instance().GetGlobalVar(index);
}

CVar* CZelIni::GetGlobalVar(const char* name)
{
    return CVarContainer::Instance().GetGlobalVar(name);
}

bool CZelIni::SetGlobalVar(const char* name, const char* value)
{
    // Names that are not global are refused.
    if (!CVarContainer::IsVarGlobal(name))
        return false;
    return CVarContainer::Instance().AddVar(name, value, nullptr);
}

void CZelIni::ResetGlobalVar()
{
    CVarContainer::Instance().ResetGlobalVars();
}

bool CZelIni::Expand()
{
    Guard guard(zelConfigLock());
    // A file without "[var]" is left as read, section names included.
    if (!m_bHasVarSection)
        return false;
    // The container's variables are expanded first, so values referring to them get expanded text.
    // Each section's name is expanded before its values.
    ExpandVars(-1);
    for (int i = 0; i < GetNumSections(); ++i) {
        ExpandSectionNames(i);
        ExpandVars(i);
    }
    return true;
}

bool CZelIni::ExpandVars(int section)
{
    Guard guard(zelConfigLock());
    CVarContainer& vars = CVarContainer::Instance();
    // -1 is the only negative that does anything; other negatives return false.
    if (section == -1)
        return vars.ExpandVars();
    CSection* found = section < 0 ? nullptr : GetSection(static_cast<unsigned long>(section));
    if (!found)
        return false;
    for (int i = 0; i < found->GetNumKeys(); ++i)
        found->GetKey(static_cast<unsigned long>(i))->Expand(vars, this);
    return true;
}

bool CZelIni::ExpandSectionNames(int section)
{
    Guard guard(zelConfigLock());
    CSection* found = section < 0 ? nullptr : GetSection(static_cast<unsigned long>(section));
    if (!found)
        return false;
    CZelString name(found->GetName());
    CVarContainer::Instance().ExpandString(name, this);
    // Lookups by name now match the expanded name, while GetRealName keeps the name as read.
    found->SetName(name);
    return true;
}

void CZelIni::ClearMemory()
{
    Guard guard(zelConfigLock());
    DeleteAll<CSection>(m_sections);
    DeleteAll<CVar>(m_vars);
}

void CZelIni::DumpKeys()
{
    // Each call overwrites install.log.
    FILE* out = fopen("install.log", "wt");
    if (!out)
        return;
    DumpKeys(out);
    fclose(out);
}

void CZelIni::DumpKeys(FILE* out)
{
    Guard guard(zelConfigLock());
    if (GetModule())
        fprintf(out, "DUMPING %s \n", GetModule());
    CVarContainer& vars = CVarContainer::Instance();
    if (!vars.m_globals.IsEmpty()) {
        fputs("The Ini has a global var section\n", out);
        DumpVarList(out, vars.m_globals);
    }
    if (!m_vars.IsEmpty()) {
        fputs("The Ini has a local var section\n", out);
        DumpVarList(out, m_vars);
    }
    fprintf(out, "Num of sections : %ld\n", static_cast<long>(m_sections.GetCount()));
    fputs(kRule, out);
    long n = 0;
    for (list_item* s = m_sections.GetHeadPosition(); s; s = s->next) {
        CSection* section = static_cast<CSection*>(s->data);
        fprintf(out, "Sections %ld : name : %s\n", n++, section->GetName());
        fprintf(out, "\t was : %s\n", section->GetRealName());
        if (*section->GetComment())
            fprintf(out, "\t comment : %s\n", section->GetComment());
        fprintf(out, "\n");
        for (int k = 0; k < section->GetNumKeys(); ++k) {
            CIniKey* key = section->GetKey(static_cast<unsigned long>(k));
            fprintf(out, "\tKey #%d\n", k);
            fprintf(out, "\t\tName : %s\n", key->GetName());
            if (*key->GetComment())
                fprintf(out, "\t\tComment : %s\n", key->GetComment());
            fprintf(out, "\n");
            for (int v = 0; v < key->GetNumValues(); ++v) {
                unsigned long i = static_cast<unsigned long>(v);
                // Each value is written expanded, then as read.
                fprintf(out, "\t\t\tValue %d : %s (was %s)\n", v, key->GetValue(i), key->GetRealValue(i));
            }
            fprintf(out, "\n---------------------\n\n");
        }
        fputs(kRule, out);
    }
}
