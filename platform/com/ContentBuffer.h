// The whole content of a message or a stream as one immutable buffer, handed
// on by reference. The Windows interfaces move content through Read and
// Write, which copy; a large message would then be held several times over.
// Our own mail message and the streams over it also offer this interface,
// and whoever reads or replaces a whole content asks for it first.
#pragma once

#include <memory>
#include <string>

#include "platform/com/Unknown.h"

// Never changed once shared: a new content is a new buffer.
using SharedBytes = std::shared_ptr<const std::string>;

struct KV_COM_API IContentBuffer : IUnknown {
    // The content as it is now.
    virtual HRESULT GetContentBuffer(SharedBytes* content) = 0;
    // Replaces the whole content, as writing it from the start and setting
    // the size would (a stream still needs its Commit). E_POINTER for null.
    virtual HRESULT SetContentBuffer(SharedBytes content) = 0;

protected:
    ~IContentBuffer() = default;
};
KV_DECLARE_IID(IContentBuffer, "{2F2333FD-5545-4B2C-9F8F-60323D7A59A5}")
