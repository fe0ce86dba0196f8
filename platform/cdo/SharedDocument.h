// The document of one CDO message, shared by the message object and the body
// part and field objects handed out for it, with the lock they all take.
#pragma once

#include <memory>
#include <mutex>

#include "platform/cdo/MimeDocument.h"

namespace Cdo {

struct SharedDocument {
    std::recursive_mutex lock;
    MimeDocument document;
};

using SharedDocumentPtr = std::shared_ptr<SharedDocument>;

}  // namespace Cdo
