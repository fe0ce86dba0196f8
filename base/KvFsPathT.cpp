/*
 * Implements the path operations once as templates and instantiates them for the narrow and wide
 * forms at the end. Name splitting rests on LastSeparator, which accepts either separator. The
 * existence checks convert to the system path and call stat. MakeUniqueFilePath ties these
 * together: it splits the path, then probes random names with Exists.
 */
#include "base/KvFsPathT.h"

#include <sys/stat.h>

#include <string>

#include "platform/win32/FileSystem.h"
#include "platform/win32/Random.h"
#include "platform/win32/WinError.h"

namespace {

// Enough for every name of 0..32767 many times over; a full folder fails
// instead of spinning.
constexpr int kUniqueNameAttempts = 100000;

template <class Char>
bool StatPath(const CStringT<Char>& path, struct stat& info)
{
    return ::stat(Platform::ToOsPath(path.view()).c_str(), &info) == 0;
}

}  // namespace

template <class Trait>
int KvFsPathT<Trait>::LastSeparator() const
{
    // Scans from the end and returns -1 when there is no separator, which callers turn into offset
    // 0 by adding one.
    for (int i = this->GetLength() - 1; i >= 0; --i)
        if (IsSeparator(this->GetAt(i)))
            return i;
    return -1;
}

template <class Trait>
KvFsPathT<Trait> KvFsPathT<Trait>::GetFileName() const
{
    return KvFsPathT(this->Mid(LastSeparator() + 1));
}

template <class Trait>
KvFsPathT<Trait> KvFsPathT<Trait>::GetTitle() const
{
    KvFsPathT name = GetFileName();
    const int dot = name.ReverseFind(Char('.'));
    // A name whose only dot comes first has an empty title: ".profile" gives "".
    return dot < 0 ? name : KvFsPathT(name.Left(dot));
}

template <class Trait>
KvFsPathT<Trait> KvFsPathT<Trait>::GetExtension() const
{
    // Only the file name is searched, so a dot in a folder does not count: "a.b/c" has no
    // extension.
    const KvFsPathT name = GetFileName();
    const int dot = name.ReverseFind(Char('.'));
    return dot < 0 ? KvFsPathT() : KvFsPathT(name.Mid(dot + 1));
}

template <class Trait>
KvFsPathT<Trait> KvFsPathT<Trait>::GetFolder() const
{
    const int separator = LastSeparator();
    // For example, "a/b/c.txt" gives "a/b/".
    return separator <= 0 ? *this : KvFsPathT(this->Left(separator + 1));
}

template <class Trait>
KvFsPathT<Trait> KvFsPathT<Trait>::Combine(const Char* name) const
{
    KvFsPathT path(*this);
    path.Append(name);
    return path;
}

template <class Trait>
KvFsPathT<Trait>& KvFsPathT<Trait>::Append(const Char* name)
{
    // The separator goes in only between two parts, so appending "x" to an empty path gives "x",
    // not "/x".
    AppendSeparator(Separator);
    this->String::Append(name);
    return *this;
}

template <class Trait>
KvFsPathT<Trait>& KvFsPathT<Trait>::AppendSeparator(Char separator)
{
    if (!this->IsEmpty() && !IsSeparator(this->GetAt(this->GetLength() - 1)))
        this->AppendChar(separator);
    return *this;
}

template <class Trait>
KvFsPathT<Trait>& KvFsPathT<Trait>::RemoveTrailingChar(Char c)
{
    if (!this->IsEmpty() && this->GetAt(this->GetLength() - 1) == c)
        this->Truncate(this->GetLength() - 1);
    return *this;
}

template <class Trait>
KvFsPathT<Trait>& KvFsPathT<Trait>::RemoveTrailingSeparator()
{
    if (!this->IsEmpty() && IsSeparator(this->GetAt(this->GetLength() - 1)))
        this->Truncate(this->GetLength() - 1);
    return *this;
}

template <class Trait>
bool KvFsPathT<Trait>::MakeUniqueFilePath()
{
    if (!Exists())
        return true;
    // The folder part proper: nothing for a bare name (GetFolder would give
    // the whole path back).
    const KvFsPathT folder(this->Left(LastSeparator() + 1));
    const KvFsPathT title = GetTitle();
    const KvFsPathT extension = GetExtension();
    // With a random 123, "in/m.eml" tries "in/m123.eml". For a bare name the folder is empty, so
    // Combine adds no separator.
    for (int attempt = 0; attempt < kUniqueNameAttempts; ++attempt) {
        String name = title;
        name += String(CStringA(std::to_string(Platform::Rand()).c_str()));
        name += Char('.');
        name += extension;
        KvFsPathT candidate = folder.Combine(name);
        if (!candidate.Exists()) {
            *this = std::move(candidate);
            return true;
        }
    }
    // The path is left unchanged; only the last error reports the failure.
    SetLastError(ERROR_FILE_EXISTS);
    return false;
}

template <class Trait>
bool KvFsPathT<Trait>::Exists() const
{
    if (this->IsEmpty())
        return false;
    String path(*this);
    // One trailing separator is ignored, but the root stays the root.
    if (path.GetLength() > 1 && IsSeparator(path.GetAt(path.GetLength() - 1)))
        path.Truncate(path.GetLength() - 1);
    struct stat info;
    return StatPath(path, info);
}

template <class Trait>
bool KvFsPathT<Trait>::FolderExists() const
{
    struct stat info;
    // stat follows symbolic links, so a link to a folder counts as a folder.
    return !this->IsEmpty() && StatPath<Char>(*this, info) && S_ISDIR(info.st_mode);
}

// These explicit instantiations supply the definitions that the header's extern declarations
// promise.
template class KvFsPathT<Traits::KvFsPathStrTraitA>;
template class KvFsPathT<Traits::KvFsPathStrTraitW>;
