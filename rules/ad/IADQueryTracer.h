// Optional step tracer of a directory query: each step writes its text
// before it runs and a failure text after it when it fails.
#pragma once

namespace AD {

class IADQueryTracer {
public:
    virtual ~IADQueryTracer() = default;
    virtual void Trace(const char* text) = 0;
};

}  // namespace AD
