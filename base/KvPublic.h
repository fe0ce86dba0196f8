// Types that cross module boundaries (exceptions, shared interfaces) keep
// default visibility, so a throw in one module is caught by type in another
// and dynamic_cast works across them.
#pragma once

#ifndef KV_PUBLIC
#define KV_PUBLIC __attribute__((visibility("default")))
#endif
