// Everything of the COM layer in one include.
#pragma once

#include "platform/com/Bstr.h"
#include "platform/com/ComApi.h"
#include "platform/com/ComError.h"
#include "platform/com/ComModule.h"
#include "platform/com/ComPtr.h"
#include "platform/com/Dispatch.h"
#include "platform/com/ErrorInfo.h"
#include "platform/com/ObjectRoot.h"
#include "platform/com/RegistryScript.h"
#include "platform/com/Stream.h"
#include "platform/com/Unknown.h"
#include "platform/com/Variant.h"
