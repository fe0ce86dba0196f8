// The one export of KvOrdzProc.so. Everything else in the library is local
// (see KvOrdzProc.map), so its copies of the shared code never mix with the
// loading program's.
#include "processor/CPostCategorizeProc.h"

extern "C" KV_COM_API HRESULT GetPostCategorizeProc(IPostCategorizeProc** processor)
{
    IPostCategorizeProc* created = nullptr;
    if (FAILED(CPostCategorizeProc::CreateInstance(&created)))
        created = nullptr;
    if (created)
        created->AddRef();
    if (processor)
        *processor = created;
    else if (created)
        created->Release();
    return S_OK;
}
