// Reading a footer template into the editor: the text the server reads
// from the same file (CTextFileReader: UTF-16LE with or without a mark, as
// it decides it, UTF-8 with a mark, the ANSI code page otherwise), so the
// editor never guesses an encoding of its own and what it saves is what the
// server would have used.
//
// Where the server would read a file short, the editor does not follow it:
// a zero character with text after it (the server stops at it; zeros only
// at the end are padding and go) refuses the file, so it is never written
// back cut; a file that starts with a UTF-16 big-endian mark, which the
// server takes for ANSI, is read as the UTF-16 it is, and saving writes it
// as UTF-16LE like every template the editor writes.
#pragma once

#include "platform/win32/CStringT.h"

// Raises Error::KvException with a text that names the file when it cannot
// be read or would be read short.
CStringW ReadTemplateText(const CStringA& path);
