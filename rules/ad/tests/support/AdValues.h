// Short ways to build directory values in tests.
#pragma once

#include <initializer_list>

#include "rules/ad/KvADValueString.h"

namespace AdTest {

// A string value holding the elements in order.
inline AD::KvADValuePtr Strings(std::initializer_list<const char16_t*> elements)
{
    auto* value = new AD::KvADValueString();
    for (const char16_t* element : elements)
        value->Add(element);
    return AD::KvADValuePtr(value);
}

}  // namespace AdTest
