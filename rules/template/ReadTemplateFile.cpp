#include "rules/template/ReadTemplateFile.h"

#include "base/KvException.h"
#include "base/StrFormat.h"
#include "rules/template/CTextFileReader.h"

bool ReadTemplateFile(ILogFile* log, const CStringA& path, const char* failedFormat, const char* unknownError,
                      CStringW& text)
{
    try {
        CTextFileReader().ReadText(path, text);
        return true;
    } catch (const Error::KvException& e) {
        log->WriteError(StrFormat(failedFormat, e.GetErrorText()), 0);
    } catch (...) {
        log->WriteError(unknownError, 0);
    }
    return false;
}
