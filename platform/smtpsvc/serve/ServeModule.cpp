// The export of KvSmtpSvcServe.so.
#include "platform/smtpsvc/serve/ServeCommand.h"
#include "platform/smtpsvc/serve/ServeModule.h"

// Unmangled, so dlsym finds it under kServeEntry. The pointers are dereferenced without a check.
extern "C" __attribute__((visibility("default"))) int KvSmtpSvcServe(const std::vector<std::string>* args,
                                                                      std::ostream* out, std::ostream* err)
{
    return SmtpSvc::RunServe(*args, *out, *err);
}
