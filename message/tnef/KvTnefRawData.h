// The data bytes of one TNEF attribute (and of the string and binary MAPI
// values inside a property list).
#pragma once

#include "base/CRefCountPtr.h"
#include "base/KvSimpleArrayT.h"

class KvTnefRawData : public KvSimpleArrayT<BYTE> {
public:
    using KvSimpleArrayT<BYTE>::KvSimpleArrayT;
};
