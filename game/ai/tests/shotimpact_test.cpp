// What a bullet's impact makes of the target it struck, after the target
// has taken the hit: an enemy that lives answers as a body the bullet may
// pass through, one that dies ends the bullet with the effects of the
// ground its body comes to rest on; the mounted gun is metal; a breakable
// gives its proxies' surface whether it breaks or not.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "animtestsupport.h"
#include "baclump.h"
#include "baframe.h"
#include "baworld.h"
#include "bulletmanager.h"
#include "bustable.h"
#include "commandpacket.h"
#include "enemy.h"
#include "enemyanimtest.h"
#include "enemybody.h"
#include "enemytestaccess.h"
#include "entityfactory.h"
#include "fakecollisionworld.h"
#include "frameloop.h"
#include "fwmath.h"
#include "fwtestfixture.h"
#include "fysxmanager.h"
#include "fysxstate.h"
#include "gameevents.h"
#include "proxyclump.h"
#include "proxytestsupport.h"
#include "resourcelist.h"
#include "sampleanimation.h"
#include "sampleenemies.h"
#include "scopedframetime.h"
#include "scripttask.h"
#include "stationaryweapon.h"
#include "surfacelist.h"
#include "weapondef.h"

namespace {

constexpr std::uint32_t kFloorType = 5;
constexpr std::uint32_t kMetalType = 2;
constexpr std::uint32_t kPassThru = SURFACE_SHOT_PASS_THRU;

// The impact events of every surface type: which type, where and facing.
class ImpactLog : public CGameEventListener {
public:
    ImpactLog() {
        for (unsigned type = 0; type < kSurfaceTypeCount; ++type) {
            char name[16];
            std::snprintf(name, sizeof name, "Impact%u", type);
            GameEventIdFromName(&ids_[type], name);
            SubscribeGameEvent(this, &ids_[type]);
            saved_[type] = SurfaceList::GetType(type)->eventId;
            SurfaceList::GetType(type)->eventId = ids_[type];
        }
    }
    ~ImpactLog() {
        for (unsigned type = 0; type < kSurfaceTypeCount; ++type) {
            UnsubscribeGameEvent(this, &ids_[type]);
            SurfaceList::GetType(type)->eventId = saved_[type];
        }
    }
    void OnGameEvent(const std::uint32_t *eventId, void *data) override {
        const Vector3 *pair = static_cast<const Vector3 *>(data);
        for (unsigned type = 0; type < kSurfaceTypeCount; ++type) {
            if (*eventId == ids_[type]) {
                impacts.push_back({type, pair[0], pair[1]});
            }
        }
    }
    struct Impact {
        unsigned type;
        Vector3 point;
        Vector3 normal;
    };
    std::vector<Impact> impacts;

private:
    std::uint32_t ids_[kSurfaceTypeCount] = {};
    std::uint32_t saved_[kSurfaceTypeCount] = {};
};

class ShotImpactTest : public aitest::EnemyAnimTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(aitest::EnemyAnimTest::SetUp());
        WeaponTableReset();
        // The rifle pushes what it strikes by a fraction of a unit a frame,
        // as the level's does: a body killed by it falls where it stood.
        WeaponGetDef(3)->impulse = 0.001f;
        const RzBoundBox box = {{100, 100, 100}, {-100, -100, -100}};
        MainWorld = CurrentWorld = RzBspWorldNew(&box);
        Fysx().quadRoot.SetBounds(0, 0, 0, 0);
        for (const sample::SampleDeathBox &death : sample::EnemyDeathBoxes()) {
            Vector3 corners[8];
            for (int k = 0; k < 8; ++k) {
                corners[k] = {death.corners[k][0], death.corners[k][1], death.corners[k][2]};
            }
            EnemySetDeathBox(death.row, corners);
        }
        // The enemy's body and its stance and run.
        ASSERT_NE(animtest::LoadResource("V001_Run", "rzID_CLUMP", sample::EnemyClumpChunk()), nullptr);
        const sample::Bytes gait = sample::EnemyClipChunk(true);
        const sample::Bytes still = sample::EnemyClipChunk(false);
        ASSERT_NE(animtest::LoadResource("thugenemy", "ANIM_CAT",
                                         sample::AnimCatalogResource({{"V001_run.ANM", gait},
                                                                      {"V002_stance.ANM", still}})),
                  nullptr);
        // A clump with one proxy, the tetrahedron at the origin, for the
        // mount and the breakable's two stages.
        for (const char *id : {"proxied0", "proxied1"}) {
            RzClumpModel *clump = RzClumpModelNew();
            RzClumpModelSetFrame(clump, RzFrameNew());
            ASSERT_TRUE(proxytest::TagWithProxy(clump));
            sources_.push_back(clump);
            AddResource(id, id, "rzID_CLUMP", clump, 0);
        }
        GameEventIdFromName(&runTick_, "RunTick");
    }
    void TearDown() override {
        objects_.clear();
        delete TheBulletManager;
        ProcessDeferredListOps();
        FreeAllResources();
        for (RzClumpModel *clump : sources_) {
            RzClumpModelDelete(clump);
        }
        world_.reset();
        RzBspWorldDelete(MainWorld);
        MainWorld = CurrentWorld = nullptr;
        WeaponTableReset();
        aitest::EnemyAnimTest::TearDown();
    }
    CCommandHandler *Create(const char *className, fwtest::PacketBuilder &b) {
        const std::vector<std::uint8_t> &bytes = b.End().Bytes();
        objects_.emplace_back(CEntityFactory::Create(className, CCommandPacket(bytes.data(), bytes.size())));
        return objects_.back().get();
    }

    std::unique_ptr<physicstest::FakeCollisionWorld> world_;
    std::vector<std::unique_ptr<CCommandHandler>> objects_;
    std::vector<RzClumpModel *> sources_;
    std::uint32_t runTick_ = 0;
};

TEST_F(ShotImpactTest, TheImpactUsesTheHitAsTheTargetLeftIt) {
    enum Target { ENEMY, MOUNT, BREAKABLE };
    // A refraction ends the bullet on most draws; the row's draw (below)
    // carries it on through the body.
    enum Response { REFRACTS, ENDS };
    const struct {
        const char *what;
        Target target;
        float x, y;  // the shot's line, along −z
        bool lethal;
        std::uint32_t floorFlags;  // the floor's surface flags (its type is kFloorType)
        unsigned type;  // the impact's surface type
        bool floorNormal;  // the impact faces up from the floor
        Response response;
    } rows[] = {
        {"an enemy hit in the thigh lives: a body the bullet may pass", ENEMY, 1.0f, 6.0f, false, 0, 0, false,
         REFRACTS},
        {"an enemy hit in the chest dies: the ground its body falls to", ENEMY, 0.0f, 12.0f, true, 0, kFloorType,
         true, ENDS},
        {"killed over ground that bullets pass, it still ends there", ENEMY, 0.0f, 12.0f, true, kPassThru, kFloorType,
         true, ENDS},
        {"the mounted gun takes no harm: metal", MOUNT, 0.25f, 0.25f, false, 0, kMetalType, false, ENDS},
        {"a breakable that holds: its proxy's surface", BREAKABLE, 0.25f, 0.25f, false, 0, 0, false, ENDS},
        {"a breakable that breaks: its proxy's surface still", BREAKABLE, 0.25f, 0.25f, true, 0, 0, false, ENDS},
    };
    // 600 a second at 10 ticks a second: each shot crosses its target in
    // its first tick and stops short of the far end of the floor.
    const fwtest::ScopedFrameTime tick(1.0f / 10.0f);
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        EnemyResetDeathVariants();
        world_.reset();  // the old world's removal would take the new one's place away
        world_ = std::make_unique<physicstest::FakeCollisionWorld>();
        world_->AddFloor(0.0f, 500.0f, kFloorType | (r.floorFlags << 16));
        ImpactLog log;
        ASSERT_NE(BulletManagerCreate(), nullptr);
        FysxManager physics;
        std::unique_ptr<Cenemy1> enemy;
        const ShootableTarget *struck = nullptr;
        Bustable *breakable = nullptr;
        if (r.target == ENEMY) {
            enemy = std::make_unique<Cenemy1>();
            EnemyTestAccess::rank(*enemy) = 0;
            enemy->SubscribeMessages();
            enemy->Activate();
            ASSERT_NE(enemy->BodySlot(), nullptr);
            ASSERT_NE(enemy->BodySlot()->proxy, nullptr);
            enemy->UpdateBody(1.0f / 60.0f);
            enemy->BodySlot()->proxy->Step();
            struck = &EnemyTestAccess::hitTarget(*enemy);
        } else if (r.target == MOUNT) {
            fwtest::PacketBuilder b;
            b.Class("CSystemCommands").Text(0, "proxied0");
            b.Class("CStationaryWeapon").Int(1, TURRET_TYPE_MINIGUN);
            struck = static_cast<CStationaryWeapon *>(Create("CStationaryWeapon", b));
        } else {
            WeaponGetDef(3)->objectDamage = 60.0f;
            fwtest::PacketBuilder b;
            b.Class("CSystemCommands").Text(0, "proxied0").Text(0, "proxied1");
            b.Class("Bustable").Int(4, 1).Int(5, 1).Float(11, 100.0f).Float(12, 100.0f).Int(0, 1);
            breakable = static_cast<Bustable *>(Create("Bustable", b));
            if (r.lethal) {
                const Vector3 at = {0.25f, 0.25f, 0.0f}, still = {0.0f, 0.0f, 0.0f};
                breakable->ApplyDamage(at, still, still, 60.0f);
            }
            struck = breakable;
        }
        RzAffineMatrix muzzle;
        RzAffineMatrixSetIdentity(&muzzle);
        muzzle.at = RzV3d{0.0f, 0.0f, -1.0f};
        muzzle.right = RzV3d{-1.0f, 0.0f, 0.0f};
        muzzle.pos = RzV3d{r.x, r.y, 50.0f};
        RzAffineMatrixMarkChanged(&muzzle);
        static const struct Gun : BulletShooter {} gun;
        Bullet *b = FireBullet(&muzzle, &gun, 600.0f, 3, 1, 0, 0.01f, 6, 1);
        ASSERT_NE(b, nullptr);
        const Vector3 fired = b->velocity;
        SRandWrapper(8);  // a refraction that carries on
        SendGameEvent(&runTick_, nullptr);
        ProcessDeferredListOps();

        if (r.target == ENEMY) {
            EXPECT_EQ(enemy->state == ENEMY_STATE_DYING, r.lethal);
        } else if (r.target == BREAKABLE) {
            EXPECT_EQ(breakable->IsActive(), !r.lethal);
        }
        ASSERT_EQ(log.impacts.size(), 1u);
        const ImpactLog::Impact &impact = log.impacts[0];
        EXPECT_EQ(impact.type, r.type);
        EXPECT_NEAR(impact.point.x, r.x, 1e-3f);
        EXPECT_NEAR(impact.point.y, r.y, 1e-3f);
        if (r.floorNormal) {
            EXPECT_FLOAT_EQ(impact.normal.y, 1.0f);
        }
        if (r.response == ENDS) {
            EXPECT_EQ(b->flying, 0);
        } else {
            // Through the target, slowed, and unable to strike it again.
            EXPECT_EQ(b->flying, 1) << "the body did not let the bullet pass";
            EXPECT_EQ(b->shooter, struck);
            EXPECT_LT(-b->velocity.z, -fired.z * 0.7f + 1e-3f);
            EXPECT_GT(-b->velocity.z, -fired.z * 0.2f - 1e-3f);
        }
        delete TheBulletManager;
        ProcessDeferredListOps();
        if (enemy) {
            TaskKill(enemy->TaskHandle());
            enemy->Retire();
        }
        objects_.clear();
    }
}

} // namespace
