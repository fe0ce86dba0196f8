// Sample pages kept as text resources, and the test for a template file.
#pragma once

#include "platform/win32/CStringT.h"
#include "base/KvFileConstants.h"
#include "platform/win32/WinTypes.h"

// The text page `id` of the current resources (UTF-16LE; a leading FF FE is
// dropped, an odd last byte too); empty when there is none.
CStringW LoadTextResource(int id);

// True when `path` (one trailing "\" or "/" ignored) names an existing file,
// not a folder. The share mode is accepted as callers pass it; files here
// are never locked against reading.
bool FileExists(const char* path, DWORD shareMode);
