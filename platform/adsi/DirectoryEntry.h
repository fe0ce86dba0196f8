// A directory entry as a backend hands it out: its name and its attributes
// with their values as bytes (UTF-8 text or binary), in the directory's order.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace Adsi {

struct DirectoryAttribute {
    std::string name;  // as the directory named it
    std::vector<std::string> values;
};

struct DirectoryEntry {
    std::string dn;  // RFC 4514 text
    std::vector<DirectoryAttribute> attributes;

    // The attribute of that name or one of its aliases; null when absent.
    const DirectoryAttribute* Find(std::string_view name) const;
};

}  // namespace Adsi
