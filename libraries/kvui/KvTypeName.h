// The readable name of a type, for messages ("CPropPageRuleType").
#pragma once

#include <typeinfo>

#include "platform/win32/CStringT.h"

CStringA KvDemangle(const char* mangled);

template <typename T>
CStringA KvTypeName()
{
    return KvDemangle(typeid(T).name());
}
