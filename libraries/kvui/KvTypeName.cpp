/*
 * Turns a compiler-mangled type name into readable form, or returns the input unchanged when
 * demangling fails.
 */
#include "libraries/kvui/KvTypeName.h"

#include <cxxabi.h>
#include <cstdlib>
#include <memory>

CStringA KvDemangle(const char* mangled)
{
    int status = 0;
    std::unique_ptr<char, decltype(&std::free)> name(abi::__cxa_demangle(mangled, nullptr, nullptr, &status),
                                                     &std::free);
    return CStringA(status == 0 && name ? name.get() : mangled);
}
