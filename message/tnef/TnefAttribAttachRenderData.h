// The rendering record of an attachment (attAttachRenddata).
#pragma once

#include "base/CRefCountPtr.h"
#include "message/tnef/KvTnefRawData.h"

class CTnefAttribAttachRenderData {
public:
    CTnefAttribAttachRenderData(WORD attachType, DWORD position, WORD width, WORD height, DWORD flags)
        : m_attachType(attachType), m_position(position), m_width(width), m_height(height), m_flags(flags)
    {
    }
    virtual ~CTnefAttribAttachRenderData();

    // Type (u16), position (u32), width (u16), height (u16), flags (u32).
    CRefCountPtr<KvTnefRawData> ToRawData() const;

private:
    WORD m_attachType;
    DWORD m_position;
    WORD m_width;
    WORD m_height;
    DWORD m_flags;
};
