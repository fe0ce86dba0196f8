// Builds archive images item by item from the stored layout, without the
// archive class under test: int, flag, narrow and wide text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/KvMemoryArchive.h"

namespace TestSupport {

class ArchiveBytes {
public:
    ArchiveBytes& Int(int32_t value)
    {
        Le32(4);
        Le32(static_cast<uint32_t>(value));
        return *this;
    }
    ArchiveBytes& Flag(bool value)
    {
        Le32(1);
        m_bytes.push_back(value ? 1 : 0);
        return *this;
    }
    // Narrow text: the bytes as given (ANSI).
    ArchiveBytes& Str(std::string_view text)
    {
        m_bytes.push_back(1);
        Le32(static_cast<uint32_t>(text.size()));
        m_bytes.insert(m_bytes.end(), text.begin(), text.end());
        return *this;
    }
    // Wide text: UTF-16LE units.
    ArchiveBytes& WStr(std::u16string_view text)
    {
        m_bytes.push_back(1);
        Le32(static_cast<uint32_t>(text.size()));
        for (const char16_t unit : text) {
            m_bytes.push_back(static_cast<uint8_t>(unit & 0xFF));
            m_bytes.push_back(static_cast<uint8_t>(unit >> 8));
        }
        return *this;
    }
    ArchiveBytes& Raw(const std::vector<uint8_t>& bytes)
    {
        m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
        return *this;
    }
    ArchiveBytes& Append(const ArchiveBytes& other) { return Raw(other.m_bytes); }

    const std::vector<uint8_t>& Bytes() const { return m_bytes; }
    size_t Size() const { return m_bytes.size(); }

private:
    void Le32(uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            m_bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }

    std::vector<uint8_t> m_bytes;
};

// The bytes as an archive positioned at their start.
inline void FillArchive(KvMemoryArchive& archive, const std::vector<uint8_t>& bytes)
{
    archive.Free();
    archive.Write(bytes.data(), static_cast<DWORD>(bytes.size()));
    archive.Rewind();
}

// What an archive holds, position aside.
inline std::vector<uint8_t> BytesOf(const KvMemoryArchive& archive)
{
    return std::vector<uint8_t>(archive.GetData(), archive.GetData() + archive.GetSize());
}

}  // namespace TestSupport
