// The log the footer preview and the rule tester hand to the server's code:
// it writes nothing.
#pragma once

#include "platform/com/ComPtr.h"
#include "sink/CDiscardingLogFileImpl.h"
#include "sink/ServiceInterfaces.h"

using CLogFileFakeImpl = CDiscardingLogFileImpl;

// A new silent log (never locking the module) with one reference.
CComPtr<ILogFile> CreateLogFileFake();
