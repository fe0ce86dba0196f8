// Reads a footer template whole for one of the template classes; a template
// that cannot be read is logged (level 0) and answered with false.
#pragma once

#include "platform/win32/CStringT.h"
#include "sink/ServiceInterfaces.h"

// `failedFormat` takes the error's text for "%s"; `unknownError` is written
// for anything else thrown.
bool ReadTemplateFile(ILogFile* log, const CStringA& path, const char* failedFormat, const char* unknownError,
                      CStringW& text);
