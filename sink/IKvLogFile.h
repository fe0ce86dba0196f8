// What every log writer offers: information and error lines, open, close.
#pragma once

namespace Error {

class IKvLogFile {
public:
    virtual void Info(const char* text) = 0;
    virtual void Error(const char* text) = 0;
    virtual ~IKvLogFile() = default;
    virtual bool Open(bool truncate) = 0;
    virtual void Close() = 0;
};

}  // namespace Error
