/*
 * A function-local static gives one lock, built on first call and shared by all singletons.
 */
#include "base/CMeyersSingletonT.h"

namespace Patterns {

CCriticalSectionObject& GetSingletonLock()
{
    static CCriticalSectionObject lock;
    return lock;
}

}  // namespace Patterns
