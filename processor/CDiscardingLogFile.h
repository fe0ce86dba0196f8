// A log service that writes nothing: stands in when the services container
// holds no log, so log lines never go through a null pointer.
#pragma once

#include "platform/com/ComPtr.h"
#include "sink/ServiceInterfaces.h"

// A new discarding log with one reference for the caller.
CComPtr<ILogFile> CreateDiscardingLogFile();
