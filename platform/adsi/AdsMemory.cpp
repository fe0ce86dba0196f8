/*
 * Hands out zero-filled memory blocks, each preceded by a 16-byte header that links blocks meant
 * to be freed together. AllocADsMem and AllocADsStr make single blocks. AdsBlock makes a root
 * block and chains every later Allocate, String or Bytes result onto the root's children. Release
 * then hands the caller one pointer, and FreeADsMem of it frees the root and all its children.
 */
#include "platform/adsi/AdsMemory.h"

#include <cstdlib>
#include <cstring>

#include "platform/adsi/AdsApi.h"

namespace {

// Before every block; 16 bytes keep the payload aligned for any type.
struct alignas(16) BlockHeader {
    BlockHeader* children;  // blocks freed with this one
    BlockHeader* next;      // sibling in the parent's list
};

BlockHeader* HeaderOf(void* memory)
{
    // Steps back over the header that NewBlock placed before the payload, so it only works on
    // pointers NewBlock returned.
    return static_cast<BlockHeader*>(memory) - 1;
}

void* NewBlock(size_t size)
{
    // calloc zeroes header and payload alike, so children and next start null and copied strings
    // get their terminator from the fill.
    auto* header = static_cast<BlockHeader*>(std::calloc(1, sizeof(BlockHeader) + size));
    return header ? header + 1 : nullptr;
}

}  // namespace

LPVOID AllocADsMem(DWORD size)
{
    return NewBlock(size);
}

BOOL FreeADsMem(LPVOID memory)
{
    if (!memory)
        return TRUE;
    BlockHeader* header = HeaderOf(memory);
    // Allocate links blocks only under the root, so one level is all there is to walk; next is
    // read before the child is freed.
    for (BlockHeader* child = header->children; child;) {
        BlockHeader* next = child->next;
        std::free(child);
        child = next;
    }
    std::free(header);
    return TRUE;
}

LPWSTR AllocADsStr(LPCWSTR text)
{
    if (!text)
        return nullptr;
    size_t length = 0;
    while (text[length])
        ++length;
    // Room for length plus one code unit; only length units are copied because the terminator is
    // already zero.
    auto* copy = static_cast<LPWSTR>(NewBlock((length + 1) * sizeof(char16_t)));
    if (copy)
        std::memcpy(copy, text, length * sizeof(char16_t));
    return copy;
}

BOOL FreeADsStr(LPWSTR text)
{
    return FreeADsMem(text);
}

namespace Adsi {

AdsBlock::AdsBlock(size_t size) : m_root(NewBlock(size)) {}

AdsBlock::~AdsBlock()
{
    FreeADsMem(m_root);
}

void* AdsBlock::Allocate(size_t size)
{
    if (!m_root)
        return nullptr;
    void* block = NewBlock(size);
    if (!block)
        return nullptr;
    BlockHeader* parent = HeaderOf(m_root);
    // Pushes the new block onto the head of the root's list, so children are kept newest first.
    HeaderOf(block)->next = parent->children;
    parent->children = HeaderOf(block);
    return block;
}

LPWSTR AdsBlock::String(std::u16string_view text)
{
    auto* copy = static_cast<LPWSTR>(Allocate((text.size() + 1) * sizeof(char16_t)));
    if (copy && !text.empty())
        std::memcpy(copy, text.data(), text.size() * sizeof(char16_t));
    return copy;
}

LPBYTE AdsBlock::Bytes(std::string_view bytes)
{
    auto* copy = static_cast<LPBYTE>(Allocate(bytes.size()));
    if (copy && !bytes.empty())
        std::memcpy(copy, bytes.data(), bytes.size());
    return copy;
}

void* AdsBlock::Release()
{
    void* root = m_root;
    m_root = nullptr;
    return root;
}

}  // namespace Adsi
