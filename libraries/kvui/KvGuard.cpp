#include "libraries/kvui/KvGuard.h"

#include <exception>

#include "base/KvException.h"
#include "libraries/kvui/KvUiServices.h"

void KvReportCurrentException()
{
    // Showing the box must not throw in turn out of a catch block.
    try {
        throw;
    } catch (const Error::KvException& e) {
        try {
            e.ShowExceptionBox(MB_ICONERROR | MB_TOPMOST | MB_SETFOREGROUND);
        } catch (...) {
        }
    } catch (...) {
        try {
            KvMessageBox("Unhandled exception in Kv window.", MB_OK | MB_ICONEXCLAMATION);
        } catch (...) {
        }
    }
}
