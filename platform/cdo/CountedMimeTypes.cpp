#include "platform/cdo/CountedMimeTypes.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <mutex>
#include <vector>

#include "platform/cdo/MimeDocumentHelpers.h"

namespace Cdo {
namespace {

thread_local EntityWatcher* t_watcher = nullptr;
thread_local GMimeObject* t_lastTyped = nullptr;

using SetContentType = void (*)(GMimeObject*, GMimeContentType*);

// Content types GMime makes an object type of its own for ("*" for any
// subtype), and one it makes a plain part for.
constexpr const char* kTypes[][2] = {
    {"x-none", "x-none"},
    {"text", "*"},
    {"multipart", "*"},
    {"multipart", "signed"},
    {"multipart", "encrypted"},
    {"message", "rfc822"},
    {"message", "rfc2822"},
    {"message", "news"},
    {"message", "global"},
    {"message", "partial"},
    {"application", "pkcs7-mime"},
    {"application", "x-pkcs7-mime"},
};

// GMime's own method of each class that reports. The table is whole before
// any class's method is replaced, and never changes after: the thread of
// any GMime user that runs a replaced method reads it without a lock.
struct Wrapped {
    GType type = 0;
    SetContentType original = nullptr;
};
std::array<Wrapped, std::size(kTypes)> g_wrapped;
std::atomic<size_t> g_wrappedCount{0};

// The class at or above `type` whose own method was wrapped, and its method.
const Wrapped* WrappedClassFrom(GType type)
{
    const size_t count = g_wrappedCount.load(std::memory_order_acquire);
    for (; type != 0; type = g_type_parent(type))
        for (size_t i = 0; i < count; ++i)
            if (g_wrapped[i].type == type)
                return &g_wrapped[i];
    return nullptr;
}

// The call being made, and the class whose method it runs: a class's
// method calls its parent's, which is wrapped too.
thread_local GMimeObject* t_calling = nullptr;
thread_local GType t_callingClass = 0;

// GMime's parser gives every entity it makes its content type at once:
// each object is counted at the first such call.
void CountedSetContentType(GMimeObject* object, GMimeContentType* type)
{
    const bool chained = object == t_calling;
    const Wrapped* wrapped = WrappedClassFrom(chained ? g_type_parent(t_callingClass) : G_OBJECT_TYPE(object));
    if (!chained && t_watcher && object != t_lastTyped) {
        t_lastTyped = object;
        t_watcher->EntityBuilt();
    }
    if (!wrapped)
        return;
    GMimeObject* const callingBefore = t_calling;
    const GType classBefore = t_callingClass;
    t_calling = object;
    t_callingClass = wrapped->type;
    wrapped->original(object, type);
    t_calling = callingBefore;
    t_callingClass = classBefore;
}

}  // namespace

void CountMimeEntities()
{
    static std::once_flag once;
    std::call_once(once, [] {
        detail::EnsureGMime();
        // Every class is made ready before any is changed, so that none
        // copies a changed method from its parent, and the table of GMime's
        // methods is whole before the first is replaced.
        std::vector<GMimeObjectClass*> classes;
        size_t count = 0;
        for (const auto& names : kTypes) {
            GMimeObject* probe = g_mime_object_new_type(nullptr, names[0], names[1]);
            const GType objectType = G_OBJECT_TYPE(probe);
            g_object_unref(probe);
            if (std::any_of(g_wrapped.begin(), g_wrapped.begin() + static_cast<long>(count),
                            [objectType](const Wrapped& wrapped) { return wrapped.type == objectType; }))
                continue;
            auto* objectClass = static_cast<GMimeObjectClass*>(g_type_class_ref(objectType));
            g_wrapped[count++] = Wrapped{objectType, objectClass->set_content_type};
            classes.push_back(objectClass);
        }
        g_wrappedCount.store(count, std::memory_order_release);
        for (GMimeObjectClass* objectClass : classes)
            std::atomic_ref<SetContentType>(objectClass->set_content_type)
                .store(&CountedSetContentType, std::memory_order_release);
    });
}

WatchEntities::WatchEntities(EntityWatcher* watcher) : m_before(t_watcher)
{
    t_watcher = watcher;
    t_lastTyped = nullptr;
}

WatchEntities::~WatchEntities() { t_watcher = m_before; }

}  // namespace Cdo
