/*
 * Reads a binary's fixed version record straight from its ELF file. Create checks the ident bytes
 * and picks the 32- or 64-bit header types. ReadSection then finds the version section by name
 * through the section-name table and copies its bytes. Every file read goes through ElfFile, which
 * refuses ranges past the file's end. Only a record with the right signature replaces the stored
 * one, and GetVersionPart and GetFileVersionText format its words.
 */
#include "rules/CFileVersionInfo.h"

#include <elf.h>

#include <bit>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "base/KvFolders.h"
#include "base/StrFormat.h"
#include "platform/win32/FileSystem.h"

namespace {

constexpr char kSectionName[] = ".kvversion";
// A section-name table larger than this is not one of ours.
constexpr uint64_t kMaxNameTable = 1 << 20;

class ElfFile {
public:
    // The size is taken once here. When the file cannot be opened it stays 0, so every Read fails.
    explicit ElfFile(const std::string& osPath) : m_in(osPath, std::ios::binary)
    {
        if (m_in) {
            m_in.seekg(0, std::ios::end);
            m_size = static_cast<uint64_t>(m_in.tellg());
        }
    }

    bool Read(uint64_t offset, void* buffer, uint64_t count)
    {
        // Written as count > size - offset so that a huge count cannot wrap the sum past the
        // bound.
        if (!m_in || offset > m_size || count > m_size - offset)
            return false;
        m_in.seekg(static_cast<std::streamoff>(offset));
        m_in.read(static_cast<char*>(buffer), static_cast<std::streamsize>(count));
        return static_cast<uint64_t>(m_in.gcount()) == count;
    }

private:
    std::ifstream m_in;
    uint64_t m_size = 0;
};

// Finds the named section of a native-endian ELF file of either class and
// reads exactly `count` bytes of it; any other section size fails.
template <class Ehdr, class Shdr>
bool ReadSection(ElfFile& file, const char* name, void* out, uint64_t count)
{
    Ehdr header;
    // An entry size unlike the struct's means the headers cannot be read as an array of Shdr.
    if (!file.Read(0, &header, sizeof header) || header.e_shentsize != sizeof(Shdr) || header.e_shnum == 0 ||
        header.e_shstrndx == SHN_UNDEF || header.e_shstrndx >= header.e_shnum)
        return false;
    std::vector<Shdr> sections(header.e_shnum);
    if (!file.Read(header.e_shoff, sections.data(), uint64_t(sizeof(Shdr)) * header.e_shnum))
        return false;
    const Shdr& names = sections[header.e_shstrndx];
    if (names.sh_type != SHT_STRTAB || names.sh_size == 0 || names.sh_size > kMaxNameTable)
        return false;
    std::vector<char> table(names.sh_size);
    if (!file.Read(names.sh_offset, table.data(), table.size()))
        return false;
    // Forcing a final zero keeps strcmp inside the table even if the last name has no terminator.
    table.back() = '\0';
    for (const Shdr& section : sections) {
        if (section.sh_name >= table.size() || std::strcmp(&table[section.sh_name], name) != 0)
            continue;
        // The first section with the name decides. NOBITS sections have no bytes in the file.
        return section.sh_type != SHT_NOBITS && section.sh_size == count && file.Read(section.sh_offset, out, count);
    }
    return false;
}

}  // namespace

CFileVersionInfo::CFileVersionInfo(HMODULE module)
{
    const KvFsPathA path = GetModulePath(module);
    Create(path);
}

bool CFileVersionInfo::Create(const char* file)
{
    // Reset comes first so that every failing return leaves all parts 0.
    Reset();
    if (!file || !*file)
        return false;
    ElfFile elf(Platform::ToOsPath(file));
    unsigned char ident[EI_NIDENT];
    if (!elf.Read(0, ident, sizeof ident) || std::memcmp(ident, ELFMAG, SELFMAG) != 0)
        return false;
    // Headers are read as raw native structs, so a file of the other byte order is refused.
    const unsigned char nativeData = std::endian::native == std::endian::little ? ELFDATA2LSB : ELFDATA2MSB;
    if (ident[EI_DATA] != nativeData)
        return false;
    VS_FIXEDFILEINFO info;
    bool found = false;
    if (ident[EI_CLASS] == ELFCLASS64)
        found = ReadSection<Elf64_Ehdr, Elf64_Shdr>(elf, kSectionName, &info, sizeof info);
    else if (ident[EI_CLASS] == ELFCLASS32)
        found = ReadSection<Elf32_Ehdr, Elf32_Shdr>(elf, kSectionName, &info, sizeof info);
    if (!found || info.dwSignature != VS_FFI_SIGNATURE)
        return false;
    m_info = info;
    return true;
}

void CFileVersionInfo::Reset() { m_info = VS_FIXEDFILEINFO{}; }

WORD CFileVersionInfo::GetVersionPart(int n) const
{
    switch (n) {
    case 0:
        return LOWORD(m_info.dwFileVersionLS);
    case 1:
        return HIWORD(m_info.dwFileVersionLS);
    case 2:
        return LOWORD(m_info.dwFileVersionMS);
    case 3:
        return HIWORD(m_info.dwFileVersionMS);
    default:
        return 0;
    }
}

CStringA CFileVersionInfo::GetFileVersionText(int parts) const
{
    CStringA text = StrFormat("%u", GetVersionPart(3));
    // With parts 3 and parts 3 to 0 holding 5, 1, 7, 9, the text starts "5", n 2 adds ".1", n 1
    // adds ".7", and count 4 stops the loop: "5.1.7". A parts of 1 or less gives only "5".
    for (int n = 2, count = 2; n >= 0 && count <= parts; --n, ++count)
        text += StrFormat(".%u", GetVersionPart(n));
    return text;
}
