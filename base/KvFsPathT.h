// Paths as strings, in a narrow (ANSI) and a wide (UTF-16) form.
//
// Both '\' and '/' are separators when a path is read; the last of either
// splits folder and name. Joining writes '/'. Paths typed or stored with
// backslashes therefore keep working, and paths we build come out in the
// form the system uses. None of these operations raises.
#pragma once

#include "platform/win32/CStringT.h"
#include "platform/win32/FileSystem.h"
#include "platform/win32/Format.h"

namespace Traits {
struct KvFsPathStrTraitA {
    using CharType = char;
    using StringType = CStringA;
};
struct KvFsPathStrTraitW {
    using CharType = char16_t;
    using StringType = CStringW;
};
}  // namespace Traits

template <class Trait>
class KvFsPathT : public Trait::StringType {
public:
    using Char = typename Trait::CharType;
    using String = typename Trait::StringType;

    // The separator that joining writes.
    static constexpr Char Separator = Char('/');
    static constexpr bool IsSeparator(Char c) { return c == Char('/') || c == Char('\\'); }

    KvFsPathT() = default;
    KvFsPathT(const Char* path) : String(path) {}
    KvFsPathT(const String& path) : String(path) {}
    KvFsPathT(String&& path) : String(std::move(path)) {}
    // Each form also takes a path of the other, converted as
    // Platform::ToWidePath and ToNarrowPath convert paths.
    template <class C = Char, class = std::enable_if_t<std::is_same_v<C, char16_t>>>
    explicit KvFsPathT(const char* narrowPath) : String(Platform::ToWidePath(narrowPath ? narrowPath : ""))
    {
    }
    template <class C = Char, class = std::enable_if_t<std::is_same_v<C, char>>>
    explicit KvFsPathT(const char16_t* widePath) : String(Platform::ToNarrowPath(widePath ? widePath : u""))
    {
    }
    KvFsPathT(const KvFsPathT&) = default;
    KvFsPathT(KvFsPathT&&) noexcept = default;
    KvFsPathT& operator=(const KvFsPathT&) = default;
    KvFsPathT& operator=(KvFsPathT&&) noexcept = default;
    virtual ~KvFsPathT() = default;

    // "C:\Data\x.eml" -> "x.eml"; a path without separator comes back whole.
    KvFsPathT GetFileName() const;
    // The file name cut before its last dot: "x.tar.gz" -> "x.tar".
    KvFsPathT GetTitle() const;
    KvFsPathT GetFileTitle() const { return GetTitle(); }
    // The text after the last dot of the file name, without the dot; empty
    // when the name has no dot.
    KvFsPathT GetExtension() const;
    // The path up to and including its last separator; a path with none, or
    // whose only separator found is its first character, comes back whole.
    KvFsPathT GetFolder() const;
    // This path, a separator unless it is empty or ends in one, then `name`.
    KvFsPathT Combine(const Char* name) const;

    // Combine in place (a null name adds the separator only).
    KvFsPathT& Append(const Char* name);
    // Appends `separator` unless the path is empty or ends in a separator.
    KvFsPathT& AppendSeparator(Char separator = Separator);
    // Drops the last character when it is `c`.
    KvFsPathT& RemoveTrailingChar(Char c);
    // Drops the last character when it is a separator ("/" becomes "").
    KvFsPathT& RemoveTrailingSeparator();

    // When a file of this path exists, puts a random number 0..32767 between
    // title and extension ("m.eml" -> "m123.eml") until the name is free.
    // False, path unchanged, when no free name turns up in a bounded number
    // of attempts.
    bool MakeUniqueFilePath();

    // A file or folder of this path exists (one trailing separator ignored).
    bool Exists() const;
    // A folder of this path exists.
    bool FolderExists() const;

private:
    int LastSeparator() const;
};

using KvFsPathA = KvFsPathT<Traits::KvFsPathStrTraitA>;
using KvFsPathW = KvFsPathT<Traits::KvFsPathStrTraitW>;

extern template class KvFsPathT<Traits::KvFsPathStrTraitA>;
extern template class KvFsPathT<Traits::KvFsPathStrTraitW>;

namespace Platform {
// Paths go into StrFormat like their string class.
template <class Trait>
struct FormatArgTraits<KvFsPathT<Trait>> {
    static FormatArg Make(const KvFsPathT<Trait>& path) { return FormatArg(path.view()); }
};
}  // namespace Platform
