/*
 * Tests the intrusive reference counting of CRefCountPtr over CRefCountedT objects, both single-
 * and free-threaded, together with KvSimpleArrayT, the Meyers singleton and the reentrant critical
 * section. Counted objects report their destruction through an int the test owns, so each test
 * sees exactly when an object dies. Watcher records what its owning pointer holds while it is
 * being destroyed. A new object starts at a count of 0, and each pointer that holds it adds one.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "base/CCriticalSectionObject.h"
#include "base/CMeyersSingletonT.h"
#include "base/CRefCountPtr.h"
#include "base/CRefCountedT.h"
#include "base/KvSimpleArrayT.h"

namespace {

template <class Model>
class Counted : public CRefCountedT<Model> {
public:
    // With no counter given, the destruction is not counted.
    explicit Counted(int* destroyed = nullptr) : m_destroyed(destroyed) {}
    ~Counted() override
    {
        if (m_destroyed)
            ++*m_destroyed;
    }

private:
    int* m_destroyed;
};
using Rule = Counted<SingleThreadedModel>;
using Shared = Counted<FreeThreadedModel>;

// Looks at the pointer that owned it while it is being destroyed.
class Watcher : public CRefCountedT<SingleThreadedModel> {
public:
    explicit Watcher(CRefCountPtr<Watcher>* owner) : m_owner(owner) {}
    ~Watcher() override
    {
        if (m_owner)
            seenDuringDestruction = m_owner->Get();
    }
    // Static and shared by all Watchers, so it holds what the last watched destruction saw.
    static inline Watcher* seenDuringDestruction = nullptr;

private:
    CRefCountPtr<Watcher>* m_owner;
};

}  // namespace

TEST(RefCount, PointerEdgeCases)
{
    {
        CRefCountPtr<Rule> empty(nullptr);
        EXPECT_TRUE(empty.IsNull());
        EXPECT_TRUE(empty == nullptr);
    }

    int destroyed = 0;
    auto* rule = new Rule(&destroyed);
    // Counting starts at 0, because the object isn't owned until a pointer takes it.
    EXPECT_EQ(rule->GetRefCount(), 0);
    {
        CRefCountPtr<Rule> first(rule);
        first = rule;  // self-assignment keeps it alive
        first = first;
        // Both self-assignments leave the count at exactly 1, with no reference gained or lost.
        EXPECT_EQ(rule->GetRefCount(), 1);
        // Held on the heap so it can be destroyed early with reset while moved lives on.
        auto second = std::make_unique<CRefCountPtr<Rule>>(first);
        EXPECT_EQ(rule->GetRefCount(), 2);
        first = nullptr;
        EXPECT_EQ(destroyed, 0);
        EXPECT_EQ(rule->GetRefCount(), 1);

        // A move takes the reference without adding one: the count stays 1 and the source is left
        // null.
        CRefCountPtr<Rule> moved(std::move(*second));
        EXPECT_TRUE(second->IsNull());
        EXPECT_EQ(rule->GetRefCount(), 1);
        // Destroying the emptied pointer releases nothing.
        second.reset();
        EXPECT_EQ(destroyed, 0);
    }
    EXPECT_EQ(destroyed, 1);
}

TEST(RefCount, AssignStoresTheNewPointerBeforeReleasingTheOld)
{
    CRefCountPtr<Watcher> owner;
    owner = new Watcher(&owner);
    auto* next = new Watcher(nullptr);
    // The old Watcher dies inside Assign and already finds next in its owner, so the pointer was
    // switched before the release ran.
    owner.Assign(next);
    EXPECT_EQ(Watcher::seenDuringDestruction, next);
    // Detach gives up the pointer without releasing it. The explicit Release then frees next,
    // whose null owner leaves seenDuringDestruction alone.
    owner.Detach()->Release();
}

TEST(RefCount, FreeThreadedCountSurvivesConcurrentAddRefRelease)
{
    int destroyed = 0;
    CRefCountPtr<Shared> shared(new Shared(&destroyed));
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&shared] {
            // Eight threads make 20000 copies and moves each. Every copy adds one and every
            // non-null destruction removes one, so a lost update would leave the count away from
            // 1.
            for (int i = 0; i < 20000; ++i) {
                CRefCountPtr<Shared> copy(shared);
                CRefCountPtr<Shared> other(std::move(copy));
            }
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(shared->GetRefCount(), 1);
    shared = nullptr;
    EXPECT_EQ(destroyed, 1);
}

TEST(RefCount, SimpleArray)
{
    KvSimpleArrayT<BYTE> empty(0u);
    EXPECT_EQ(empty.GetData(), nullptr);
    EXPECT_EQ(empty.GetSize(), 0u);

    KvSimpleArrayT<BYTE> three(3u);
    ASSERT_EQ(three.GetSize(), 3u);
    EXPECT_EQ(std::vector<BYTE>(three.GetData(), three.GetData() + 3), std::vector<BYTE>({0, 0, 0}));

    three.SetBytes(reinterpret_cast<const BYTE*>("ab"), 2);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(three.GetData()), 2), "ab");
    three.SetBytes(nullptr, 4);  // no source: zero bytes, never a wild read
    EXPECT_EQ(three.GetSize(), 4u);
    EXPECT_EQ(three.GetData()[3], 0);
    three.SetBytes(nullptr, 0);
    EXPECT_EQ(three.GetData(), nullptr);

    KvSimpleArrayT<char> title(4u);
    title.SetBytes("abc", 3);
    // Resize keeps the existing bytes and zero-fills the new ones: "abc" followed by two zeros.
    title.Resize(5);
    EXPECT_EQ(std::string(title.GetData(), 5), std::string("abc\0\0", 5));
}

namespace {
class Converter : public Patterns::CMeyersSingletonT<Converter> {
    friend class Patterns::CMeyersSingletonT<Converter>;
    // The constructor is private and the singleton template is a friend, so only the template can
    // construct the instance.
    Converter() = default;
};
}  // namespace

TEST(RefCount, SingletonIsOneInstanceThatAPointerNeverDeletes)
{
    Converter* seen[4] = {};
    std::vector<std::thread> threads;
    for (auto& s : seen)
        threads.emplace_back([&s] { s = &Converter::GetInstance(); });
    for (auto& thread : threads)
        thread.join();
    for (auto* s : seen)
        EXPECT_EQ(s, &Converter::Instance());
    { CRefCountPtr<Converter> held(&Converter::GetInstance()); }
    // Releasing the held pointer brings the count back to 1, not 0, so the singleton isn't
    // deleted.
    EXPECT_EQ(Converter::GetInstance().GetRefCount(), 1);
}

TEST(RefCount, CriticalSectionIsReentrant)
{
    CCriticalSectionObject section;
    CCriticalSectionLock outer(section);
    CCriticalSectionLock inner(section);  // would deadlock with a plain mutex
    SUCCEED();
}
