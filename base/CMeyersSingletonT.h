// Base of classes with one instance per process, built on first use under a
// process-wide lock and destroyed at exit (or when the module unloads).
//
//   class CCodePageConverter : public Patterns::CMeyersSingletonT<CCodePageConverter> {
//       friend class Patterns::CMeyersSingletonT<CCodePageConverter>;
//       CCodePageConverter();
//   };
#pragma once

#include "base/CCriticalSectionObject.h"
#include "base/CRefCountedT.h"

namespace Patterns {

// The process-wide lock under which singletons are built.
CCriticalSectionObject& GetSingletonLock();

template <class T, class Model = FreeThreadedModel>
class CMeyersSingletonT : public CRefCountedT<Model> {
public:
    static T& GetInstance()
    {
        CCriticalSectionLock lock(GetSingletonLock());
        static T instance;
        return instance;
    }
    static T& Instance() { return GetInstance(); }

protected:
    // The instance holds one reference of its own, so a CRefCountPtr that
    // takes it and lets it go never deletes a static object.
    CMeyersSingletonT() { this->AddRef(); }
};

}  // namespace Patterns
