// The sink's one class and its fixed identifiers.
#pragma once

#include "platform/com/Dispatch.h"
#include "platform/com/Unknown.h"

// Dual interface of the class, with no methods of its own.
struct KV_COM_API IPostCategorize : IDispatch {
protected:
    ~IPostCategorize() = default;
};
KV_DECLARE_IID(IPostCategorize, "{221334B0-1519-4024-A9A2-4F7938A1733F}")

KV_DEFINE_GUID(CLSID_PostCategorize, "{AD224309-FD3E-4077-A6B9-ACE290E442A2}");
KV_DEFINE_GUID(LIBID_KvOrdzSinkLib, "{A1CCB30A-8EF7-4393-B4AE-0CA70B7C3127}");
KV_DEFINE_GUID(APPID_KvOrdzSink, "{C5B89D0B-412A-48B0-88F1-BE93ABE35CCB}");

inline constexpr char kPostCategorizeProgId[] = "KvOrdzSink.PostCategorize.1";
inline constexpr char kPostCategorizeVersionIndependentProgId[] = "KvOrdzSink.PostCategorize";
