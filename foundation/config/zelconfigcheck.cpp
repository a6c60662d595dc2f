/*
 * Builds short descriptions of configuration mistakes for log lines. A named file is checked with
 * stat and access in a fixed order, so the first failing check gives the text. A library that
 * failed to load gets the dynamic loader's message, and a relative path gets a note naming the
 * working directory. zelIsNearName judges whether a name is a small edit away from a wanted one.
 */
#include "config/zelconfigcheck.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>


namespace {

// Edits a misspelling may hold and still be taken for the name.
const size_t kMaxEdits = 2;

} // namespace

CZelString zelConfigFileProblem(const char* path)
{
    if (!path || !*path)
        return "is not named";
    struct stat st;
    // A missing file and a path through something that is no directory both read as "does not
    // exist"; any other stat failure keeps its errno text.
    if (stat(path, &st) != 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return "does not exist";
        CZelString why;
        why.Format("cannot be read: %s", strerror(errno));
        return why;
    }
    if (S_ISDIR(st.st_mode))
        return "is a directory";
    if (!S_ISREG(st.st_mode))
        return "is no regular file";
    // The type checks come before this one, so a directory is reported as such rather than as
    // unreadable or empty.
    if (access(path, R_OK) != 0) {
        CZelString why;
        why.Format("cannot be read: %s", strerror(errno));
        return why;
    }
    if (st.st_size == 0)
        return "is empty";
    return CZelString();
}

CZelString zelConfigLibraryProblem(const char* path)
{
    // Read first: dlerror tells the last failure once.
    const char* loader = dlerror();
    CZelString problem = zelConfigFileProblem(path);
    // The loader's message is the reason only when the file itself looks fine; the path note is
    // appended in either case.
    if (problem.IsEmpty())
        problem = loader ? loader : "does not load";
    return problem + zelConfigPathNote(path);
}

CZelString zelConfigPathNote(const char* path)
{
    if (!path || !*path || path[0] == '/')
        return CZelString();
    std::vector<char> dir(4096);
    CZelString note;
    note.Format(" (a relative path, taken from the working directory %s)",
                getcwd(dir.data(), dir.size()) ? dir.data() : "?");
    return note;
}

bool zelIsNearName(const char* name, const char* wanted)
{
    if (!name || !wanted)
        return false;
    std::string a(name), b(wanted);
    for (char& c : a)
        c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    for (char& c : b)
        c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    if (a == b || a.empty() || b.empty())
        return false;
    const size_t n = a.size(), m = b.size();
    // A length difference beyond kMaxEdits already needs more edits than allowed, so the table is
    // skipped.
    if ((n > m ? n - m : m - n) > kMaxEdits)
        return false;
    // Optimal string alignment distance: edits and swaps of neighbours.
    std::vector<std::vector<size_t>> d(n + 1, std::vector<size_t>(m + 1));
    for (size_t i = 0; i <= n; ++i)
        d[i][0] = i;
    for (size_t j = 0; j <= m; ++j)
        d[0][j] = j;
    for (size_t i = 1; i <= n; ++i) {
        for (size_t j = 1; j <= m; ++j) {
            size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
            // A swap of neighbours costs one edit: for "ab" against "ba", d[2][2] = d[0][0] + 1 =
            // 1.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    }
    // A short name is near only within one edit.
    const size_t allowed = std::min(kMaxEdits, m <= 4 ? size_t(1) : kMaxEdits);
    // "NlpEngin" against "NlpEngine" gives 1, so it is near. "RootDir" against "RootKey" gives 3
    // for the three changed letters, and 3 is above the allowed 2.
    return d[n][m] <= allowed;
}
