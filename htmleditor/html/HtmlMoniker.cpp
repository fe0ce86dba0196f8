/*
 * Serializes the text as little-endian UTF-16 between a byte-order mark and a zero terminator.
 */
#include "htmleditor/html/HtmlMoniker.h"

std::vector<BYTE> CHtmlMoniker::BindToStorage() const
{
    std::vector<BYTE> bytes;
    bytes.reserve(static_cast<size_t>(m_text.GetLength()) * 2 + 4);
    const auto put = [&bytes](char16_t unit) {
        // Low byte first.
        bytes.push_back(static_cast<BYTE>(unit & 0xFF));
        bytes.push_back(static_cast<BYTE>(unit >> 8));
    };
    put(0xFEFF);
    for (char16_t unit : m_text.view())
        put(unit);
    put(0);
    return bytes;
}
