// The entry points the fuzz targets drive and the tests replay. Each takes
// any bytes, must neither crash nor leak, and returns false when a property
// that must hold does not.
#pragma once

#include <cstddef>
#include <cstdint>

namespace TnefFuzz {

// Copies the bytes as a TNEF stream, parsing and re-encoding every property
// list and decoding every RTF body on the way; the copy of the copy must be
// the copy, and a re-encoded list must read back to the same bytes. Then
// rewrites the stream with footers and a picture: a rewrite that succeeds
// must give a stream that copies to itself.
bool TnefStream(const uint8_t* data, size_t size);

// Decodes the bytes as compressed RTF (directly and through the stream
// wrapper); decoded text must compress and decode back to itself, and so
// must the bytes taken as text.
bool CompressedRtf(const uint8_t* data, size_t size);

}  // namespace TnefFuzz
