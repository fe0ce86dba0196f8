// Opens a directory object by its ADsPath.
#pragma once

#include "platform/adsi/Iads.h"
#include "platform/com/ComPtr.h"

// A failure code of the binding is returned as it is and `object` left
// untouched; success without an object gives E_FAIL.
HRESULT OpenADsObject(const char16_t* path, CComPtr<IADs>& object);
