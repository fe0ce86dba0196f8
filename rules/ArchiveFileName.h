// The file names of archived messages, as the server writes them and the
// administration program shows them: the archive's file-name pattern with a
// message's values put in, and the characters a file name may not hold
// replaced.
#pragma once

#include "platform/win32/CStringT.h"

inline constexpr const char* kArchiveFileExtension = ".eml";

// `name` with \ / : * ? " < > |, TAB, CR, LF and every other control
// character (below 32) replaced by `replacement`; characters from 128 up
// stay, so names keep their national letters. The length stays the same.
CStringA SanitizeFileName(CStringA name, char replacement);

// An archived message's file name without the extension: "[sender]",
// "[subject]" and "[recipients]" of `pattern` replaced in that order,
// sanitised with '_', and cut at a character so that, with a unique number
// and the extension, it fits the file system's 255 bytes.
CStringA ArchiveFileTitle(const CStringA& pattern, const CStringA& sender, const CStringA& subject,
                          const CStringA& recipients);
