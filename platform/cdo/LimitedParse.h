// GMime's parse of a message, counted against the limits of MimeLimits.h
// while it runs and stopped at the first limit passed.
#pragma once

#include <gmime/gmime.h>

#include <string>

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
// as it parses.
LimitedParse ParseWithinLimits(SharedBytes bytes, const MimeLimits& limits);

}  // namespace Cdo
