// Where each entity of a parsed message lies in the bytes it was parsed from:
// header block, body, and for a multipart its preamble, the delimiter line in
// front of each child and the closing delimiter with the epilogue. Saving
// copies these bytes for everything that did not change, so an unchanged part
// keeps its exact form (folding, padding after delimiters, line ends).
#pragma once

#include <gmime/gmime.h>

#include <map>
#include <string_view>

#include "platform/cdo/GObjectPtr.h"

namespace Cdo {

// Deeper MIME nesting than this is no real mail: below it the message is
// only carried along (never searched for bodies, never changed), so hostile
// nesting costs neither time nor stack.
inline constexpr int kMaxMimeDepth = 64;

struct EntityLayout {
    size_t start = 0;      // first byte of the header block
    size_t bodyStart = 0;  // first byte after the empty line
    size_t end = 0;        // one past the body (the line break before the next delimiter is not part of it)
    bool hasEmptyLine = false;

    // As a child of a multipart: the line break in front of its delimiter
    // line (empty for a delimiter at the very start of the body), and the
    // delimiter line, which ends where the entity starts.
    GMimeObject* parent = nullptr;
    size_t breakStart = 0;
    size_t delimiterStart = 0;

    // As a multipart: whether the delimiters found match the children GMime
    // made; only then do the positions below mean anything.
    bool childrenMapped = false;
    size_t preambleEnd = 0;   // where the first delimiter's line break begins
    size_t closingStart = 0;  // the closing delimiter's line break; `end` when there is none
};

class MimeLayout {
public:
    // Maps `root` (the message's top part) and everything below it.
    void Scan(std::string_view bytes, GMimeObject* root);
    void Clear() { m_entities.clear(); }

    // Null for an entity that was not in the scanned bytes (a new one).
    const EntityLayout* Find(GMimeObject* object) const;

private:
    void ScanEntity(std::string_view bytes, GMimeObject* object, EntityLayout layout, int depth);

    struct Entry {
        GObjectPtr<GMimeObject> object;  // keeps the key alive
        EntityLayout layout;
    };
    std::map<GMimeObject*, Entry> m_entities;
};

}  // namespace Cdo
