// The engine's notification table and the registry's announcements, with a
// recording callback. No window: the table works before a start-up.
#include <orvo/core/Engine.h>
#include <orvo/core/ResourceRegistry.h>

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// A resource of type "probe" with the given name, enough for the registry to store and announce;
// it makes no gadget.
class Probe : public orvo::Resource
{
public:
    explicit Probe(const std::string& name) : orvo::Resource(orvo::ResourceId(name, "probe")) {}
    std::shared_ptr<orvo::Gadget> CreateGadget() override { return nullptr; }
};

class EngineNotificationTest : public ::testing::Test
{
protected:
    orvo::Engine& engine = orvo::Engine::Instance();
    std::vector<std::string> calls;

    // Returns a callback that ignores the argument and appends name to calls, so a test sees which
    // entries ran and in what order.
    std::function<void(const void*)> Recorder(const std::string& name)
    {
        return [this, name](const void*) { calls.push_back(name); };
    }
    // Records the kind, the id passed and whether the registry still finds it.
    void RecordRegistry(orvo::ResourceRegistry& registry)
    {
        // Kinds 0, 1 and 2 are the registry's announcements: the tests below show 0 on a first
        // Add, 1 on an Add that replaces the same id, and 2 on each removal.
        for (int kind : {0, 1, 2})
            engine.Subscribe(this, kind, [this, kind, &registry](const void* argument) {
                // The registry passes a pointer to the ResourceId as the argument; "found" means
                // the entry is still in the registry while the callback runs.
                const auto* id = static_cast<const orvo::ResourceId*>(argument);
                calls.push_back(std::to_string(kind) + " " + id->name + (registry.Get(*id) ? " found" : " gone"));
            });
    }
};

TEST_F(EngineNotificationTest, DeliveryOrderAndUnsubscribe)
{
    int a = 0, b = 0, c = 0;
    // Unsubscribing an owner with no entries and notifying a kind nobody wants must both leave
    // calls empty and not throw.
    engine.Unsubscribe(&a); // empty table: nothing happens
    engine.Notify(7, nullptr);
    EXPECT_TRUE(calls.empty());

    engine.Subscribe(&a, 0, Recorder("a0"));
    engine.Subscribe(&b, 0, Recorder("b0"));
    // A second entry of owner a for the same kind is kept as its own entry and delivered in its
    // place after b0.
    engine.Subscribe(&a, 0, Recorder("a0'"));
    engine.Subscribe(&c, 0, Recorder("c0"));
    engine.Subscribe(&a, 4, Recorder("a4"));
    engine.Subscribe(&b, 4, Recorder("b4"));

    struct Step
    {
        const void* unsubscribe;
        int kind;
        std::vector<std::string> expected;
    };
    // Each step may unsubscribe an owner, then notifies one kind and expects the callbacks in
    // subscription order. Unsubscribing &a removes a0, a0' and a4 at once; after &b goes too, kind
    // 0 has only c0 and kind 4 has no one.
    const Step steps[] = {
        {nullptr, 0, {"a0", "b0", "a0'", "c0"}},
        {nullptr, 4, {"a4", "b4"}},
        {&a, 0, {"b0", "c0"}},
        {nullptr, 4, {"b4"}},
        {&b, 0, {"c0"}},
        {nullptr, 4, {}},
    };
    for (const Step& step : steps) {
        if (step.unsubscribe)
            engine.Unsubscribe(step.unsubscribe);
        // Cleared per step so each expectation covers one Notify only.
        calls.clear();
        engine.Notify(step.kind, nullptr);
        EXPECT_EQ(calls, step.expected);
    }
}

TEST_F(EngineNotificationTest, NestedDeliveryUsesTheEntriesPresentWhenItBegan)
{
    int owner = 0, late = 0;
    engine.Subscribe(&owner, 3, Recorder("kind 3"));
    engine.Subscribe(&owner, 0, [this, &late](const void*) {
        calls.push_back("first");
        // The nested delivery runs at once, so "kind 3" lands between "first" and "second".
        engine.Notify(3, nullptr);
        engine.Subscribe(&late, 4, Recorder("late 4"));
        // Many new kinds, so that the table grows while kind 0 is delivered.
        for (int kind = 100; kind < 200; ++kind)
            engine.Subscribe(&late, kind, Recorder("never"));
    });
    engine.Subscribe(&owner, 0, Recorder("second"));
    engine.Notify(0, nullptr);
    // "second" still runs although the table grew during this delivery; "never" is absent because
    // kinds 100 to 199 are never notified.
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "kind 3", "second"}));
    calls.clear();
    engine.Notify(4, nullptr);
    // The entry subscribed during the delivery of kind 0 is kept for later notifications.
    EXPECT_EQ(calls, std::vector<std::string>{"late 4"});
}

TEST_F(EngineNotificationTest, EmptyCallbackAndThrowingCallbackReachTheNotifier)
{
    int owner = 0;
    // Subscribe accepts an empty std::function; calling it throws std::bad_function_call, which
    // Notify lets out to its caller, as it does the exception thrown by the callback below.
    engine.Subscribe(&owner, 1, std::function<void(const void*)>());
    EXPECT_THROW(engine.Notify(1, nullptr), std::bad_function_call);
    engine.Subscribe(&owner, 2, [](const void*) { throw std::runtime_error("from the callback"); });
    EXPECT_THROW(engine.Notify(2, nullptr), std::runtime_error);
}

TEST_F(EngineNotificationTest, RegistryAnnouncesAdditionsReplacementsAndRemovals)
{
    orvo::ResourceRegistry registry;
    // Subscribed before any Add, so every announcement is recorded.
    RecordRegistry(registry);

    registry.Add(std::make_shared<Probe>("one"));
    // Adding the same id again replaces the entry and announces kind 1, not 0.
    registry.Add(std::make_shared<Probe>("one"));
    EXPECT_EQ(calls, (std::vector<std::string>{"0 one found", "1 one found"}));

    registry.Add(std::make_shared<Probe>("two"));
    registry.Add(std::make_shared<Probe>("three"));
    calls.clear();
    // Each removal is announced while its entry is still held ("found"), in order of addition;
    // afterwards the registry is empty.
    registry.RemoveAll();
    EXPECT_EQ(calls, (std::vector<std::string>{"2 one found", "2 two found", "2 three found"}));
    EXPECT_TRUE(registry.GetResources().empty());
}

TEST_F(EngineNotificationTest, RemoveWithPrefixMatchesNamesByTheirStart)
{
    orvo::ResourceRegistry registry;
    for (const char* name : {"scans/a", "scans", "scan", "scans/b/c", "other/scans/d"})
        registry.Add(std::make_shared<Probe>(name));
    // Subscribed after the Adds so only the removals are recorded.
    RecordRegistry(registry);

    // Only names starting with "scans/" match: "scans/a" and "scans/b/c". "scans" is shorter than
    // the prefix, "scan" differs, and "other/scans/d" holds it only in the middle.
    registry.RemoveWithPrefix("scans/");
    EXPECT_EQ(calls, (std::vector<std::string>{"2 scans/a found", "2 scans/b/c found"}));
    std::vector<std::string> left;
    for (const auto& resource : registry.GetResources())
        left.push_back(resource->id.name);
    // The remaining resources keep their order of addition.
    EXPECT_EQ(left, (std::vector<std::string>{"scans", "scan", "other/scans/d"}));
}

} // namespace
