/*
 * Checks that the registry text reader and writer agree. The bytes are parsed with two roots: the
 * machine hive at "" and the classes root at Software\Classes. An input the parser refuses passes.
 * An accepted input is written, parsed again, and the two trees are compared key by key in both
 * directions. The second tree is then written once more and must give the same text.
 */
#include "platform/registry/fuzz/RegistryTextFuzzEntry.h"

#include <string>
#include <string_view>

#include "platform/registry/RegistryText.h"

namespace RegistryTextFuzz {
namespace {

const std::vector<Platform::RegistryTextRoot> kRoots = {{"HKEY_LOCAL_MACHINE", ""},
                                                        {"HKEY_CLASSES_ROOT", "Software\\Classes"}};

// Paths and names compare exactly here, not folded, and values compare by position, so a changed
// letter case or value order counts as a difference.
bool SameValues(const Platform::RegistryKeyData& a, const Platform::RegistryKeyData& b)
{
    if (a.path != b.path || a.values.size() != b.values.size())
        return false;
    for (size_t i = 0; i < a.values.size(); ++i)
        if (a.values[i].name != b.values[i].name || a.values[i].type != b.values[i].type ||
            a.values[i].data != b.values[i].data)
            return false;
    return true;
}

}  // namespace

bool WrittenTextReadsBackTheSame(const uint8_t* data, size_t size)
{
    Platform::RegistryTree read;
    std::string error;
    if (!Platform::ParseRegistryText(std::string_view(reinterpret_cast<const char*>(data), size), kRoots, read, error))
        return true;  // damaged: refused, which is all it must be
    const std::string written = Platform::WriteRegistryText(read, "HKEY_LOCAL_MACHINE");
    Platform::RegistryTree again;
    if (!Platform::ParseRegistryText(written, kRoots, again, error))
        return false;
    // Each key read first must exist in the reread tree with equal values; the loop below catches
    // keys that appeared only on rereading.
    for (const auto& [sortKey, key] : read.Keys()) {
        const Platform::RegistryKeyData* found = again.FindKey(key.path);
        if (!found || !SameValues(key, *found))
            return false;
    }
    for (const auto& [sortKey, key] : again.Keys())
        if (!read.FindKey(key.path))
            return false;
    // Writing must be stable: the reread tree, written again, gives the same bytes as the first
    // write.
    return Platform::WriteRegistryText(again, "HKEY_LOCAL_MACHINE") == written;
}

}  // namespace RegistryTextFuzz
