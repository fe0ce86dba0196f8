// Picture references in footer HTML, read the way the server reads them:
// where a reference stands, what its value says, and which local file it
// names. The server's inline pictures and the administration program's rule
// tester both go through here, so the tester shows the pictures the server
// would attach.
#pragma once

#include <boost/regex.hpp>

#include "base/KvFsPathT.h"
#include "platform/win32/CStringT.h"
#include "platform/win32/WinTypes.h"

// Image sources, table backgrounds and cell backgrounds; the server also
// reads the picture of a table's background-image style (the fourth
// alternative). Matched without regard to case, from the tag's "<" to the
// "=" (or the "url") before the value.
enum PictureReferenceAlternative {
    kPictureImageSource = 1,
    kPictureTableBackground = 2,
    kPictureCellBackground = 3,
    kPictureTableStyle = 4,
};
// The pattern of the first `alternatives` kinds above (3 or 4); null when
// it cannot be compiled.
const boost::wregex* PictureReferencePattern(int alternatives);

struct CPictureReference {
    int alternative = 0;  // which kind matched
    int valueStart = 0;   // just after the "=" (or "url"): the rewrite starts here
    int valueEnd = 0;     // just after the value's closing delimiter
    CStringW value;       // without its quotes, trimmed
};

// Finds the first tag at or after `position` and reads its value. Returns
// where the next search starts (inside the tag just found), -1 when there
// is no further tag. `found` is false when the tag holds nothing to look up:
// no closing delimiter, a value shorter than 3 characters, a web picture or
// a "cid:" or "data:" address.
int FindPictureReference(const boost::wregex& pattern, const CStringW& html, int position,
                         CPictureReference& reference, bool& found);

// Puts `value` in place of the reference's value: in double quotes, or in
// parentheses for a style picture. The blanks between the "=" and the old
// value go with it.
void ReplacePictureValue(CStringW& html, const CPictureReference& reference, const CStringW& value);

// The regular file a reference value names: a "file:" URL becomes its path,
// "\" becomes "/"; an absolute path is tried as it is, then (without a lone
// leading separator) inside `templateFolder`, where relative paths are always
// looked up, never in the current folder. Each path is tried in its own
// letter case first, then with each part matched without regard to case.
// False when no regular file answers; `lookedUp` is the path last tried and
// `error` says why it failed.
bool ResolvePictureFile(const KvFsPathW& templateFolder, const CStringW& value, CStringW& found, CStringW& lookedUp,
                        DWORD& error);

// A reference found by FindPictureFile and the file its value names.
struct CPictureFile {
    CPictureReference reference;
    bool usable = false;    // the reference names a local file (see FindPictureReference)
    bool resolved = false;  // and a regular file answers (see ResolvePictureFile)
    CStringW found;
    CStringW lookedUp;
    DWORD error = 0;
};

// FindPictureReference, then ResolvePictureFile for a usable reference.
int FindPictureFile(const boost::wregex& pattern, const CStringW& html, int position,
                    const KvFsPathW& templateFolder, CPictureFile& file);
