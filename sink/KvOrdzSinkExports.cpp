// The exports of KvOrdzSink.so, the SMTP service's post-categorize sink.
#include "platform/win32/Module.h"
#include "sink/CKvOrdzSinkModule.h"

namespace {

const CKvOrdzSinkModule g_module(KV_THIS_MODULE);

}  // namespace

KV_COM_MODULE_EXPORTS(g_module)
