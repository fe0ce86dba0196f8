// A string attribute value (attAttachTitle).
#pragma once

#include "base/CRefCountPtr.h"
#include "message/tnef/KvTnefRawData.h"
#include "platform/win32/CStringT.h"

class KvTnefAttribString {
public:
    explicit KvTnefAttribString(const CStringA& text) : m_text(text) {}
    virtual ~KvTnefAttribString();

    // The characters without a terminating zero.
    CRefCountPtr<KvTnefRawData> ToRawData() const;

private:
    CStringA m_text;
};
