// The compressed-RTF stream wrapper that MAPI offers, over our own codec:
// opened for reading it serves the RTF text of the compressed bytes in the
// underlying stream; opened with MAPI_MODIFY it takes RTF text and writes
// its compressed form into the underlying stream on Commit.
#pragma once

#include "platform/com/Stream.h"

constexpr ULONG MAPI_MODIFY = 0x00000001;

constexpr HRESULT MAPI_E_UNKNOWN_FLAGS = KV_HRESULT(0x80040106u);
constexpr HRESULT MAPI_E_CORRUPT_DATA = KV_HRESULT(0x8004011Bu);

// Reading (flags 0) takes the whole underlying stream at once, so damaged
// data is refused here with MAPI_E_CORRUPT_DATA: fewer than 16 bytes, a
// size beyond the data, an unknown type or a wrong CRC. The text is decoded
// as it is read; Stat gives the most it can be. A token stream that merely
// ends early gives the text decoded so far; one that goes on past the raw
// size its header declares fails the read with MAPI_E_CORRUPT_DATA.
HRESULT WrapCompressedRTFStream(IStream* stream, ULONG flags, IStream** result);
