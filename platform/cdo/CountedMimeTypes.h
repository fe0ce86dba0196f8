// The entities GMime's parser builds, as it builds them. The parser makes
// an object of the class GMime has for the content type (a part, a text
// part, a multipart, a message part...) and gives it its content type at
// once: that method of every such class is wrapped so that it reports the
// object first, and a parse can be stopped once it has built too many.
// Nothing else about the objects changes.
#pragma once

#include <gmime/gmime.h>

namespace Cdo {

// Told of every entity (part, multipart, message part) GMime makes on the
// thread it was installed on, while it is installed.
class EntityWatcher {
public:
    virtual void EntityBuilt() = 0;

protected:
    ~EntityWatcher() = default;
};

// Wraps the methods (once, after GMime is ready).
void CountMimeEntities();

// Installs `watcher` on this thread for its lifetime, the one before it
// back after.
class WatchEntities {
public:
    explicit WatchEntities(EntityWatcher* watcher);
    ~WatchEntities();
    WatchEntities(const WatchEntities&) = delete;
    WatchEntities& operator=(const WatchEntities&) = delete;

private:
    EntityWatcher* m_before;
};

}  // namespace Cdo
