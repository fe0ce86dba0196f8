// Test seam: makes a directory call fail with a chosen HRESULT, so callers
// can be tested on every failing step without a broken directory.
#pragma once

#include "platform/win32/WinTypes.h"

namespace Adsi {

enum class AdsCall {
    BuildEnumerator,      // ADsBuildEnumerator
    EnumeratorNext,       // IEnumVARIANT::Next (S_FALSE: nothing fetched)
    FreeEnumerator,       // ADsFreeEnumerator (the enumerator is released anyway)
    SetSearchPreference,  // IDirectorySearch::SetSearchPreference
    ExecuteSearch,        // IDirectorySearch::ExecuteSearch
    GetFirstRow,          // IDirectorySearch::GetFirstRow
    GetColumn,            // IDirectorySearch::GetColumn
    CloseSearchHandle,    // IDirectorySearch::CloseSearchHandle (the handle is closed anyway)
    GetObjectAttributes,  // IDirectoryObject::GetObjectAttributes
    Count,
};

// Every later `call` answers `hr` without doing its work; S_OK clears it.
void SetFaultForTests(AdsCall call, HRESULT hr);
void ClearFaultsForTests();

// The answer set for `call`, S_OK when none.
HRESULT InjectedFault(AdsCall call);

}  // namespace Adsi
