// GMime's parse of a message, counted against the limits of MimeLimits.h
// while it runs and stopped at the first limit passed.
#pragma once

#include <gmime/gmime.h>

#include <string>

#include "platform/cdo/CharsetConverterHold.h"
#include "platform/cdo/GObjectPtr.h"
#include "platform/cdo/MimeLimits.h"
#include "platform/com/ContentBuffer.h"

namespace Cdo {

// A message GMime parsed within the limits, or why its parse was stopped.
struct LimitedParse {
    GObjectPtr<GMimeMessage> message;  // null when refused, or when GMime made no message
    std::string refusal;               // empty when within the limits
    MimeCounts counts;                 // of what GMime read, up to where it was stopped
};

// Parses `bytes` (not empty) with GMime, reading them in place, counting
// as it parses. `converters`, when given, is handed every header field
// GMime decodes before GMime decodes it.
LimitedParse ParseWithinLimits(SharedBytes bytes, const MimeLimits& limits,
                               CharsetConverterHold* converters = nullptr);

}  // namespace Cdo
