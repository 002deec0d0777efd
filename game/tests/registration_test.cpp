// The entity classes level data may name, on the program's own link (the
// framework linked whole through fwengine): every name gives an object.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "commandhandler.h"
#include "commandpacket.h"
#include "entityfactory.h"
#include "fwtestfixture.h"
#include "resourcelist.h"
#include "systemcommands.h"
#include "baclump.h"
#include "baframe.h"
#include "baworld.h"

namespace {

// The list doubles as the expected total: NamesAreExactAndNeverShadowed compares the factory's
// class count with its length. An entity class added to the program therefore needs its name here,
// and a name written twice would upset the count as surely as a missing one.
const char *const kClassNames[] = {
    "CLevelName", "CUVAnim", "animatable", "LocatorTest", "CVisiAnimTest", "collWorld", "helicopter", "alertidle",
    "standAndShoot", "archerBoss", "cover", "Cenemy1", "engage", "playersPet", "idle", "inSuspension",
    "timedMetaAI", "changeRank", "panic", "path", "enemyRanking", "enemyDeathBoxes", "strategy", "changeStrategy",
    "changeCoverGroup", "lastBehavior", "supercover", "throwgrenade", "tocover", "roll", "diveaway", "vault",
    "speech", "bash", "toweapon", "boxTrigger", "trigger", "ifTrigger", "AiCounter", "CActionTrigger",
    "CChainReaction", "enemyRemovalBox", "CObjectiveManager", "CTransitionMgr", "EventTester", "AnimBustable",
    "Animated", "Bustable", "Target", "SimplexTest", "SplinePathKnot", "ColProxyTest", "LightSaber",
    "SegmentTester", "AABBTest", "BSphereTest", "FysxManager", "GlassClump", "GlassPane", "FysxRope",
    "ShrapnelBomb", "SurfaceList", "CylindricalCover", "InitialLoad", "LookTarget", "hero", "startpos",
    "CFlashbang", "CSniperScope", "Hud", "HudText", "HudCounter", "HudTimer", "HudIcon", "HudTiledThing",
    "HudWeaponDisplay", "HudCrossHair", "HudBar", "HudMenu", "HudSlideBar", "torvologo", "hudinfo", "HudArrow",
    "HudGPS", "HudCredits", "HudPickup", "HudActionMessage", "CHudCinema", "HudTitle", "ShowMovie", "Reminder",
    "LensFlare", "LightGlow", "memCard", "menuManager", "CLightBox", "CVisBox", "TorvoWorld", "BasicEmitter",
    "CDustStorm", "CDustStormOffBox", "Explode", "TriggerPosBoom", "CRain", "CShockwave", "holeManager",
    "ParticleManager", "PickupStatic", "PickupDynamic", "shadowManager", "simplecamera", "CDollyCamera",
    "CDollyCameraHelper", "Skydome", "CSoundPropertyHelper", "SoundStream", "StreamingAudioHandler",
    "SoundMicrophone", "TriggeredSound", "transRender", "UserPreference", "water", "CStationaryWeapon",
    "weapons", "BulletTweak", "LcWorld", "FPSPathNode", "FPSExamplePickup", "FPSRender",
    "FPSTeleportDestination", "FPSTeleporter", "FPSTriggerOnce", "FPSTriggerSecret", "CFXEnvironmentMap",
    "CFXColorLight", "CFXPartSpray", "CEntity", "CSubRasterCamera", "CWin32Keyboard", "CXboxStndController",
    "CLogic_OR"};

class RegistrationTest : public fwtest::FrameworkStartedTest {
protected:
    // An ASSERT returns from Attach at once, so the extensions are not tried when the world module
    // fails to attach.
    void Attach() override {
        ASSERT_TRUE(RzBspWorldModuleAttach());
        ASSERT_TRUE(AttachFrameworkExtensions());
    }
};

// Each entity is deleted before the next is made, so no two made by the loop are alive together.
// The packet's resource must be in the list first, because the packet carries just the resource's
// id.
TEST_F(RegistrationTest, EveryClassNameCreatesAnObject) {
    // "CEntity" chooses its class by the attached resource: a world here.
    RzBspWorld *world = CreateDefaultWorld();
    ASSERT_NE(world, nullptr);
    ASSERT_NE(AddResource("w", "w-id", "rzID_WORLD", world, 0), nullptr);
    // The byte vectors are named locals, so they stay alive for as long as the packets made from
    // them are in use.
    const std::vector<std::uint8_t> bytes =
        fwtest::PacketBuilder().Class("CSystemCommands").Text(0, "w-id").End().Bytes();
    const CCommandPacket packet(bytes.data(), bytes.size());
    // "hero" stands on a model: an empty clump here.
    RzClumpModel *model = RzClumpModelNew();
    ASSERT_NE(model, nullptr);
    RzClumpModelSetFrame(model, RzFrameNew());
    ASSERT_NE(AddResource("m", "m-id", "rzID_CLUMP", model, 0), nullptr);
    const std::vector<std::uint8_t> heroBytes =
        fwtest::PacketBuilder().Class("CSystemCommands").Text(0, "m-id").End().Bytes();
    const CCommandPacket heroPacket(heroBytes.data(), heroBytes.size());
    for (const char *name : kClassNames) {
        // The names are compared by content. "hero" alone gets the packet with the clump; the
        // other names, "CEntity" among them, get the one with the world.
        CCommandHandler *entity = CEntityFactory::Create(name, std::strcmp(name, "hero") == 0 ? heroPacket : packet);
        // EXPECT rather than ASSERT keeps the loop going, so one run names every class that gave
        // no object. Deleting the null pointer afterwards does nothing.
        EXPECT_NE(entity, nullptr) << name;
        delete entity;
    }
    // The entries go before the world and the clump they point to, so the list never holds a
    // deleted object.
    FreeAllResources();  // the entry only: an added resource stays the caller's
    RzBspWorldDelete(world);
    RzClumpModelDelete(model);
}

// The packet here holds no class section at all, since this test is about names and counts. "Hero"
// differs from a listed name by one capital letter and must give null.
TEST_F(RegistrationTest, NamesAreExactAndNeverShadowed) {
    const std::vector<std::uint8_t> bytes = fwtest::PacketBuilder().End().Bytes();
    const CCommandPacket packet(bytes.data(), bytes.size());
    EXPECT_EQ(CEntityFactory::Create("Hero", packet), nullptr);  // the class is "hero"
    EXPECT_EQ(CEntityFactory::CountClasses(), sizeof kClassNames / sizeof kClassNames[0]);
    // Equal counts are taken as proof that no registration hides behind another of the same name.
    EXPECT_EQ(CEntityFactory::CountRegistrations(), CEntityFactory::CountClasses());
}

} // namespace
