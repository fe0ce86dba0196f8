// A GMime stream that reads a shared buffer in place. GMime keeps the
// content of every part it parses as a range of the stream it parsed, so
// parsing from this stream adds no copy of the message: the buffer is kept
// alive by the stream and every stream cut from it.
//
// The stream can be ended early: a parser reading it then finds the end of
// its input at once, and builds no more of the message than it has read.
#pragma once

#include <gmime/gmime.h>

#include "platform/com/ContentBuffer.h"

namespace Cdo {

// A new stream (one reference for the caller) over `bytes`, which must not
// be empty; it is read only, never written.
GMimeStream* NewSharedBytesStream(SharedBytes bytes);

// Every later read of `stream` (one NewSharedBytesStream made) finds its end.
void EndSharedBytesStream(GMimeStream* stream);

}  // namespace Cdo
