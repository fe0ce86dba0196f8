// KvOrdzReg: chooses the SMTP virtual servers a sink is bound to when the
// service has more than one. The sink module imports it by name.
#pragma once

#include "platform/com/Unknown.h"

extern "C" {

// `names`: the display names of the service's event sources ("smtpsvc N"),
// ending with a null pointer. `numbers` receives up to `*count` chosen virtual
// server numbers, and `*count` how many were filled: the configured virtual
// servers (VirtualServers.h) that have a source among `names`, in configured
// order. Returns 0.
KV_COM_API int GetSmtpInstances(const char** names, int* numbers, int* count);

}
