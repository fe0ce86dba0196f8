// Reads a footer template whole for one of the template classes; a template
// that cannot be read is logged (level 0) and answered with false. The text
// of a file read before is kept for the process and used while the file is
// unchanged (Platform::FileStamp), so a saved template applies to the next
// message.
#pragma once

#include "platform/win32/CStringT.h"
#include "sink/ServiceInterfaces.h"

// `failedFormat` takes the error's text for "%s"; `unknownError` is written
// for anything else thrown.
bool ReadTemplateFile(ILogFile* log, const CStringA& path, const char* failedFormat, const char* unknownError,
                      CStringW& text);
