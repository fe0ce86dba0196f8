// MAPI property types, tag helpers and the property ids this system reads
// or writes, with their published values.
#pragma once

#include "platform/win32/WinTypes.h"

constexpr WORD PT_UNSPECIFIED = 0x0000;
constexpr WORD PT_NULL = 0x0001;
constexpr WORD PT_I2 = 0x0002;
constexpr WORD PT_LONG = 0x0003;
constexpr WORD PT_R4 = 0x0004;
constexpr WORD PT_DOUBLE = 0x0005;
constexpr WORD PT_CURRENCY = 0x0006;
constexpr WORD PT_APPTIME = 0x0007;
constexpr WORD PT_ERROR = 0x000A;
constexpr WORD PT_BOOLEAN = 0x000B;
constexpr WORD PT_OBJECT = 0x000D;
constexpr WORD PT_I8 = 0x0014;
constexpr WORD PT_STRING8 = 0x001E;
constexpr WORD PT_UNICODE = 0x001F;
constexpr WORD PT_SYSTIME = 0x0040;
constexpr WORD PT_CLSID = 0x0048;
constexpr WORD PT_BINARY = 0x0102;
constexpr WORD MV_FLAG = 0x1000;
constexpr WORD PT_MV_STRING8 = MV_FLAG | PT_STRING8;

constexpr WORD PROP_TYPE(DWORD tag) { return static_cast<WORD>(tag & 0xFFFF); }
constexpr WORD PROP_ID(DWORD tag) { return static_cast<WORD>(tag >> 16); }
constexpr DWORD PROP_TAG(WORD type, WORD id) { return (DWORD(id) << 16) | type; }

// Ids from here up name a named property, whose tag carries its property
// set and its id or name.
constexpr WORD MAPI_NAMED_PROPERTY_FIRST_ID = 0x8000;

// How a named property is identified: by number or by name.
constexpr DWORD MNID_ID = 0;
constexpr DWORD MNID_STRING = 1;

// Property ids.
constexpr WORD PR_CONTENT_IDENTIFIER = 0x0008;
constexpr WORD PR_MESSAGE_CLASS = 0x001A;
constexpr WORD PR_SUBJECT = 0x0037;
constexpr WORD PR_NORMALIZED_SUBJECT = 0x0E1D;
constexpr WORD PR_ATTACH_SIZE = 0x0E20;
constexpr WORD PR_ATTACH_NUM = 0x0E21;
constexpr WORD PR_BODY = 0x1000;
constexpr WORD PR_RTF_COMPRESSED = 0x1009;
constexpr WORD PR_HTML = 0x1013;
constexpr WORD PR_ATTACH_LONG_FILENAME_W = 0x3707;
constexpr WORD PR_INTERNET_CPID = 0x3FDE;
