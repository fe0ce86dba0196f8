// The rule tester's temporary test folders: made in this user's private
// temporary folder, one per test run, and the page written into them.
#pragma once

#include "base/KvFsPathT.h"
#include "platform/win32/CStringT.h"

// A new folder named by a new GUID in braces; raises
// Error::KvExceptionCommon when it cannot be made.
KvFsPathW CreateTestFolder();

// Writes `page` as the file `path`: FF FE, then the text as UTF-16LE. Raises
// Error::KvExceptionCommon "Failed to create file '%S'" or "Failed to write
// to file '%S'".
void WriteUnicodePage(const KvFsPathW& path, const CStringW& page);

// Deletes the folder with everything in it (one trailing separator
// ignored); a link inside is removed, never followed. Nothing happens when
// the path does not exist. Raises Error::KvExceptionCommon "Failed to delete
// directory '%s'" when the folder stays.
void DeleteTempFolder(const CStringA& path);
