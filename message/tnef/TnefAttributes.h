// The TNEF stream signature and the attribute ids this system knows; every
// other attribute passes through unchanged.
#pragma once

#include "platform/win32/WinTypes.h"

constexpr DWORD TnefSignature = 0x223E9F78;

// Attribute levels.
constexpr BYTE TnefLevelMessage = 1;
constexpr BYTE TnefLevelAttachment = 2;

// Attribute ids: the attribute number in the low word, its value type in the
// high word; compared as whole ids only.
constexpr DWORD attTnefVersion = 0x00089006;
constexpr DWORD attMAPIProps = 0x00069003;
constexpr DWORD attAttachment = 0x00069005;
constexpr DWORD attAttachRenddata = 0x00069002;
constexpr DWORD attAttachTitle = 0x00018010;
constexpr DWORD attAttachCreateDate = 0x00038012;
constexpr DWORD attAttachModifyDate = 0x00038013;
constexpr DWORD attAttachData = 0x0006800F;
