// Where each entity of a parsed message lies in the bytes it was parsed from:
// header block, body, and for a multipart its preamble, the delimiter line in
// front of each child and the closing delimiter with the epilogue. Saving
// copies these bytes for everything that did not change, so an unchanged part
// keeps its exact form (folding, padding after delimiters, line ends).
//
// The positions come from a scan for delimiter lines alone, which does not
// share the parser's blind spots (long lines, odd nesting). Where the scan and
// the parser disagree on the parts of a multipart or on where a body lies,
// the entity is marked damaged: it may be carried along byte for byte, but
// nothing in it may be written anew. So is an entity whose header block GMime
// and other careful readers (Python's email) take differently: a field with
// a blank before its colon, a bare CR, a Content-Transfer-Encoding that is
// folded, encoded, quoted or commented, a boundary holding a line break.
#pragma once

#include <gmime/gmime.h>

#include <map>
#include <string>
#include <string_view>
#include <vector>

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

    // As a multipart: one delimiter line per child GMime made, each where
    // GMime put the child; only then do the positions below mean anything.
    bool childrenMapped = false;
    size_t preambleEnd = 0;     // where the first delimiter's line break begins
    size_t firstDelimiter = 0;  // where the first delimiter line begins (after that break)
    size_t closingStart = 0;  // the closing delimiter's line break; `end` when there is none
    bool hasClosing = false;

    // Why nothing in this entity may be written anew; null when it may. For
    // a multipart: its own delimiter lines are missing or disagree with the
    // parser; for a part below such a multipart, or whose body the parser
    // reads elsewhere: where it lies is not known for sure.
    const char* damage = nullptr;
};

struct DelimiterLine {
    size_t breakStart;  // the line break in front of it (where a part before it ends)
    size_t lineStart;
    size_t lineEnd;  // one past its line break
    bool closing;
};

// The delimiter lines of `boundary` in bytes[from, to), up to and with the
// closing one: "--boundary" followed by nothing but blanks, or by "--" and
// nothing but blanks.
std::vector<DelimiterLine> FindDelimiterLines(std::string_view bytes, size_t from, size_t to,
                                              std::string_view boundary);

// Where the header block that starts at `start` ends: one past its empty
// line, or `end` when there is none.
size_t FindBodyStart(std::string_view bytes, size_t start, size_t end, bool* hasEmptyLine = nullptr);

// One field of a header block: its first line and the lines that continue
// it. The name is lower case; it is empty for a line that is no field.
struct HeaderField {
    size_t start;
    size_t end;
    std::string name;
};

// The fields of the header block in bytes[start, end) up to the empty line
// that ends it, which starts at `emptyLine` (`end` when there is none).
std::vector<HeaderField> SplitHeaderFields(std::string_view bytes, size_t start, size_t end, size_t& emptyLine);

class MimeLayout {
public:
    // Maps `root` (the message's top part) and everything below it. With
    // `checkParser`, every body GMime read must lie where the scan puts it
    // (only right for a tree GMime parsed from these very bytes).
    void Scan(std::string_view bytes, GMimeObject* root, bool checkParser);
    // Maps the same tree in bytes written from it: what was damaged stays so.
    void Rescan(std::string_view bytes, GMimeObject* root);
    void Clear() { m_entities.clear(); }

    // Null for an entity that was not in the scanned bytes (a new one).
    const EntityLayout* Find(GMimeObject* object) const;
    // Why a part the scanned bytes end in is damaged; null when none is.
    const char* DamageAtEnd() const;

private:
    void ScanEntity(std::string_view bytes, GMimeObject* object, EntityLayout layout, int depth, bool checkParser);
    void MarkUnknown(GMimeObject* object, GMimeObject* parent, const char* damage, int depth);

    struct Entry {
        GObjectPtr<GMimeObject> object;  // keeps the key alive
        EntityLayout layout;
    };
    std::map<GMimeObject*, Entry> m_entities;
    size_t m_size = 0;  // of the scanned bytes
};

}  // namespace Cdo
