// A tiny module for the module tests: one function, and its own handle.
#include "platform/win32/Module.h"

extern "C" __attribute__((visibility("default"))) int KvTestModuleAnswer()
{
    return 42;
}

extern "C" __attribute__((visibility("default"))) HMODULE KvTestModuleHandle()
{
    return KV_THIS_MODULE;
}
