// Class factory, instance-id registry and the create-entity sequence.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commandhandler.h"
#include "commandpacket.h"
#include "commandpacketreader.h"
#include "entityclassregistration.h"
#include "entityfactory.h"
#include "fwtestfixture.h"

namespace {

using fwtest::PacketBuilder;

// Checks how command handlers are created by class name, found by instance id and deleted, using a
// test handler that logs each packet it applies and its own deletion as text. The log and the
// creation counter are globals that outlive a test, so the fixture resets both before each one.
// The registrations are namespace-scope objects set up in the order they are written, which
// decides who comes first when a name is used twice. Tests compare the whole log, so the order of
// events matters as much as their presence.
std::vector<std::string> events;

// Records what it sees; may delete a partner in its destructor.
class TestEntity : public CCommandHandler {
public:
    explicit TestEntity(const char *tag) : tag_(tag) {}
    ~TestEntity() override {
        events.push_back("delete " + tag_);
        // Both links are cut before the delete; otherwise the partner's destructor would come back
        // and delete this entity a second time.
        if (partner) {
            TestEntity *p = partner;
            partner = nullptr;
            p->partner = nullptr;
            delete p;
        }
    }
    void ApplyCommands(const CCommandPacket &packet) override {
        // The id logged is the one held while the commands are applied. It is still 0 then,
        // because registration follows creation.
        std::string seen = "apply " + tag_ + " id " + std::to_string(GetInstanceId());
        for (CCommandPacketReader r(packet, "TestEntity"); !r.AtEnd(); r.Next()) {
            std::int32_t v = 0;
            r.GetEntry().GetInt32(&v);
            seen += " " + std::to_string(r.GetEntry().GetCommand()) + "=" + std::to_string(v);
        }
        events.push_back(seen);
    }
    TestEntity *partner = nullptr;

private:
    std::string tag_;
};

int created = 0;
// Ignores the packet: the "apply" line that the tests expect after Create comes from the factory
// passing the packet on. Numbering the tags from 1 lets the log tell a replacement from the entity
// it replaced.
CCommandHandler *CreateTestEntity(const CCommandPacket &) {
    return new TestEntity(std::to_string(++created).c_str());
}
CCommandHandler *CreateOther(const CCommandPacket &) { return new TestEntity("other"); }
CCommandHandler *CreateNothing(const CCommandPacket &) { return nullptr; }

const CEntityClassRegistration registerTest("TestEntity", CreateTestEntity);
// Initialised after registerTest, so this is the later claim on the name and must lose.
const CEntityClassRegistration registerTwice("TestEntity", CreateOther);
const CEntityClassRegistration registerNull("TestNullCreate", nullptr);
const CEntityClassRegistration registerNothing("TestNothing", CreateNothing);

// The level stream's create-entity sequence.
CCommandHandler *CreateFromPacket(const std::vector<std::uint8_t> &bytes) {
    const CCommandPacket packet(bytes.data(), bytes.size());
    const std::int32_t id = packet.GetInstanceId();
    // The old holder goes before the new entity exists, so the two never compete for the id.
    // Deleting null does nothing when the id is free.
    delete FindEntityByInstanceId(id);
    CCommandHandler *entity = CEntityFactory::Create(packet.GetClassName(), packet);
    // A class that cannot be created gives null, and then nothing is registered.
    if (entity) {
        entity->RegisterInstanceId(id);
    }
    return entity;
}

class EntityTest : public fwtest::FrameworkTest {
protected:
    void SetUp() override {
        FrameworkTest::SetUp();
        events.clear();
        created = 0;
    }
};

TEST_F(EntityTest, FactoryCreatesByExactNameAndKeepsTheFirstRegistration) {
    // The packet carries id 7, yet the log shows id 0: Create alone does not register the id.
    const std::vector<std::uint8_t> bytes = PacketBuilder().Class("TestEntity").Id(7).Int(3, 11).End().Bytes();
    const CCommandPacket packet(bytes.data(), bytes.size());
    CCommandHandler *entity = CEntityFactory::Create("TestEntity", packet);
    ASSERT_NE(entity, nullptr);
    EXPECT_EQ(events, std::vector<std::string>({"apply 1 id 0 3=11"}));
    delete entity;
    EXPECT_EQ(CEntityFactory::Create("testentity", packet), nullptr);
    EXPECT_EQ(CEntityFactory::Create("TestNullCreate", packet), nullptr);
    EXPECT_EQ(CEntityFactory::Create("TestNothing", packet), nullptr);
    EXPECT_EQ(CEntityFactory::Create(nullptr, packet), nullptr);
    EXPECT_EQ(CEntityFactory::Find("TestEntity"), &CreateTestEntity);
}

TEST_F(EntityTest, ARepeatedIdReplacesItsEntity) {
    const std::vector<std::uint8_t> bytes = PacketBuilder().Class("TestEntity").Id(7).End().Bytes();
    CCommandHandler *first = CreateFromPacket(bytes);
    CCommandHandler *second = CreateFromPacket(bytes);
    EXPECT_EQ(events, std::vector<std::string>({"apply 1 id 0", "delete 1", "apply 2 id 0"}));
    EXPECT_NE(first, nullptr);
    EXPECT_EQ(FindEntityByInstanceId(7), second);
    EXPECT_EQ(second->GetInstanceId(), 7);
    EXPECT_EQ(CountRegisteredEntities(), 1u);
}

TEST_F(EntityTest, IdZeroIsNeverRegisteredAndADuplicateKeepsTheRegisteredEntity) {
    TestEntity *zero = new TestEntity("zero");
    zero->RegisterInstanceId(0);
    EXPECT_EQ(FindEntityByInstanceId(0), nullptr);
    EXPECT_EQ(CountRegisteredEntities(), 0u);
    delete zero;

    TestEntity *a = new TestEntity("a");
    TestEntity *b = new TestEntity("b");
    a->RegisterInstanceId(5);
    b->RegisterInstanceId(5);
    EXPECT_EQ(FindEntityByInstanceId(5), a);
    delete b;  // not the registered one: a stays findable
    EXPECT_EQ(FindEntityByInstanceId(5), a);
    delete a;
    EXPECT_EQ(FindEntityByInstanceId(5), nullptr);
}

TEST_F(EntityTest, DeleteAllHandlesEntitiesThatDeleteEachOther) {
    DeleteAllEntities();  // empty: nothing
    TestEntity *a = new TestEntity("a");
    TestEntity *b = new TestEntity("b");
    TestEntity *c = new TestEntity("c");
    // The links run both ways, so whichever of the two is deleted first takes the other along.
    a->partner = c;
    c->partner = a;
    a->RegisterInstanceId(1);
    b->RegisterInstanceId(2);
    c->RegisterInstanceId(3);
    DeleteAllEntities();
    // Deleting a also deletes c from inside a's destructor, so the walk must not touch c again and
    // must still reach b, which was registered between them.
    EXPECT_EQ(events, std::vector<std::string>({"delete a", "delete c", "delete b"}));
    EXPECT_EQ(CountRegisteredEntities(), 0u);
}

} // namespace
