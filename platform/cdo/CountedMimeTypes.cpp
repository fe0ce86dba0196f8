#include "platform/cdo/CountedMimeTypes.h"

#include <map>
#include <mutex>

#include "platform/cdo/MimeDocumentHelpers.h"

namespace Cdo {
namespace {

thread_local EntityWatcher* t_watcher = nullptr;
thread_local GMimeObject* t_lastTyped = nullptr;

using SetContentType = void (*)(GMimeObject*, GMimeContentType*);
// GMime's own method of each class that reports, by class.
std::map<GType, SetContentType> g_original;

// The class at or above `type` whose own method was wrapped.
GType WrappedClassFrom(GType type)
{
    while (type != 0 && !g_original.count(type))
        type = g_type_parent(type);
    return type;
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
    const GType wrapped = WrappedClassFrom(chained ? g_type_parent(t_callingClass) : G_OBJECT_TYPE(object));
    if (!chained && t_watcher && object != t_lastTyped) {
        t_lastTyped = object;
        t_watcher->EntityBuilt();
    }
    if (wrapped == 0)
        return;
    GMimeObject* const callingBefore = t_calling;
    const GType classBefore = t_callingClass;
    t_calling = object;
    t_callingClass = wrapped;
    g_original.at(wrapped)(object, type);
    t_calling = callingBefore;
    t_callingClass = classBefore;
}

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

}  // namespace

void CountMimeEntities()
{
    static std::once_flag once;
    std::call_once(once, [] {
        detail::EnsureGMime();
        // Every class is made ready before any is changed, so that none
        // copies a changed method from its parent.
        std::map<GType, GMimeObjectClass*> classes;
        for (const auto& names : kTypes) {
            GMimeObject* probe = g_mime_object_new_type(nullptr, names[0], names[1]);
            classes.emplace(G_OBJECT_TYPE(probe), static_cast<GMimeObjectClass*>(g_type_class_ref(G_OBJECT_TYPE(probe))));
            g_object_unref(probe);
        }
        for (const auto& [type, objectClass] : classes) {
            g_original.emplace(type, objectClass->set_content_type);
            objectClass->set_content_type = &CountedSetContentType;
        }
    });
}

WatchEntities::WatchEntities(EntityWatcher* watcher) : m_before(t_watcher)
{
    t_watcher = watcher;
    t_lastTyped = nullptr;
}

WatchEntities::~WatchEntities() { t_watcher = m_before; }

}  // namespace Cdo
