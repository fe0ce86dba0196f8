#include "processor/CKvOrdzProcModule.h"

#include "platform/win32/Clock.h"
#include "platform/win32/Random.h"

// Seeds the runtime's random numbers with the current time as the module object is built.
CKvOrdzProcModule::CKvOrdzProcModule()
{
    Platform::Srand(static_cast<unsigned>(Platform::Time()));
}
