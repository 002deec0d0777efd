/*
 * Launches bullets and sparks from two fixed pools and moves them on each run tick. Fire and
 * AddSpark take the next record of a pool and link it at the front of an active list; OnGameEvent
 * walks both lists, unlinks what has ended, then places the gun light by the muzzle flashes that
 * remain. BulletManagerCreate keeps one manager at a time, and the gun light is set up only when
 * the level-load message arrives. The free functions at the end go through the global instance or
 * send events whose ids are looked up on first use.
 */
#include "bulletmanager.h"

#include <new>

#include "baframe.h"
#include "balight.h"
#include "baworobj.h"
#include "frameloop.h"
#include "fwmath.h"
#include "fxbaselight.h"
#include "fxcolorlight.h"
#include "gameevents.h"
#include "gameutilities.h"
#include "grenade.h"
#include "im3d.h"
#include "lightbox.h"
#include "weapondef.h"
#include "weaponeffects.h"

BulletManager *TheBulletManager = nullptr;

namespace {

// Where the gun light is parked while no muzzle flash is drawn.
const float kFarAway = 1.2345679e9f;

} // namespace

BulletManager::BulletManager() {
    // The pools live in blocks of their own so that a missing block is seen
    // by BulletManagerCreate, which then refuses the manager.
    bullets_ = new (std::nothrow) Bullet[BULLET_POOL_SIZE];
    sparks_ = new (std::nothrow) BulletSpark[SPARK_POOL_SIZE];
    WeaponTexturesLoad();
    GameEventIdFromName(&runTickId_, "RunTick");
    SubscribeGameEvent(this, &runTickId_);
    afterLevelLoad_.Register("iMsgAfterLevelLoad", nullptr);
    Link(afterLevelLoad_, nullptr, 0x8000);
    TheBulletManager = this;
}

BulletManager::~BulletManager() {
    // Cleared only if it still points here, so destroying one manager cannot drop another's
    // registration.
    if (TheBulletManager == this) {
        TheBulletManager = nullptr;
    }
    // Records leave the active lists before their blocks go.
    while (!activeBullets_.IsAlone()) {
        activeBullets_.Next()->Unlink();
    }
    while (!activeSparks_.IsAlone()) {
        activeSparks_.Next()->Unlink();
    }
    delete[] bullets_;
    delete[] sparks_;
    UnsubscribeGameEvent(this, &runTickId_);
    // A borrowed light belongs to the effect that supplied it, so only a light made by
    // SetUpGunLight is destroyed.
    if (gunLight_ && !gunLightBorrowed_) {
        DestroyLightWithFrame(gunLight_);
    }
    gunLight_ = nullptr;
    WeaponTexturesRelease();
    Unlink(afterLevelLoad_);
    afterLevelLoad_.Unregister();
}

Bullet *BulletManager::Fire(const RzAffineMatrix *muzzle, const BulletShooter *shooter, float speed, std::int32_t weaponType,
                            std::int32_t tracerOn, std::int32_t muzzleTicks, float tracerWidth,
                            std::int32_t tracerLevel, std::int32_t heavy) {
    // Comes before the launcher branch, so a grenade shot gets its fire effect as well.
    if (muzzleTicks != 0) {
        const Vector3 position = ToVector3(muzzle->pos);
        const Vector3 at = ToVector3(muzzle->at);
        WeaponCallFireEffect(weaponType, &position, &at);
    }
    if (weaponType == WEAPON_TYPE_LAUNCHER) {
        // The small upward part lobs the grenade: at = (0, 0, 1) becomes about (0, 0.05, 0.999),
        // and at 475.2 that is some 23.7 upwards. This fixed speed replaces the speed argument.
        Vector3 v = ToVector3(muzzle->at) + Vector3{0.0f, 0.05f, 0.0f};
        v.Normalize();
        const Vector3 start = ToVector3(muzzle->pos);
        GrenadeCreate(WEAPON_TYPE_LAUNCHER, &start, &(v *= 475.2f), WeaponGetFuseTime(WEAPON_TYPE_LAUNCHER));
        return nullptr;
    }
    // The record is taken in ring order without asking whether its last shot has ended. A returned
    // pointer therefore stands for this shot only until 512 more bullets are launched.
    Bullet *b = &bullets_[nextBullet_];
    b->shooter = shooter;
    b->tracerOn = tracerOn;
    b->age = 0.0f;
    b->source = BULLET_SOURCE_OTHER;
    b->flying = 1;
    b->nearMissPlayed = 0;
    b->weaponType = weaponType;
    b->heavy = heavy;
    b->tracerWidth = tracerWidth;
    b->Launch(muzzle, speed, WeaponGetAcceleration(weaponType), muzzleTicks);
    b->tracerLevel = tracerLevel;
    // The record may still hold the model of its previous shot; this call destroys it before
    // copying the new one.
    b->ReplaceProjectileModel(WeaponGetProjectileModel(weaponType));
    activeBullets_.InsertAfter(b);
    nextBullet_ = (nextBullet_ + 1) % BULLET_POOL_SIZE;
    return b;
}

void BulletManager::AddSpark(const Vector3 *point, const Vector3 *velocity) {
    BulletSpark *s = &sparks_[nextSpark_];
    // Index 511 wraps to 0, so the oldest spark gives way first.
    nextSpark_ = (nextSpark_ + 1) % SPARK_POOL_SIZE;
    s->start = *point;
    s->velocity = *velocity;
    s->age = 0.0f;
    activeSparks_.InsertAfter(s);
}

void BulletManager::OnGameEvent(const std::uint32_t *, void *) {
    const float step = FrameTime;
    // Each walk reads the successor before the record's update, which may
    // add sparks (impacts) or end the record; ended records are unlinked
    // here, so the shared deferred queue never holds one of them.
    if (!activeSparks_.IsAlone()) {
        Im3dBatchBegin();
        for (ListNode *n = activeSparks_.Next(); n != &activeSparks_;) {
            ListNode *next = n->Next();
            if (!static_cast<BulletSpark *>(n)->Update(step)) {
                n->Unlink();
            }
            n = next;
        }
        Im3dBatchEnd();
    }
    std::int32_t flagged = 0;
    for (ListNode *n = activeBullets_.Next(); n != &activeBullets_;) {
        Bullet *b = static_cast<Bullet *>(n);
        if (!b->Update(step)) {
            // Update may have linked records (sparks only) but never other
            // bullets: the successor read after it is still in the list.
            ListNode *next = n->Next();
            n->Unlink();
            n = next;
            continue;
        }
        // Counted after the ended bullets are dropped, so the number matches the flashing bullets
        // UpdateGunLight finds in the list.
        if (b->muzzleFlashDrawn) {
            ++flagged;
        }
        n = n->Next();
    }
    UpdateGunLight(flagged);
}

void BulletManager::UpdateGunLight(std::int32_t flagged) {
    if (!gunLight_) {
        return;
    }
    RzFrame *frame = RzLightSourceFrame(gunLight_);
    if (!frame) {
        return;
    }
    if (flagged > 0) {
        // Picks one flashing bullet at random. With 3 flagged and a draw of 7, k is 1 and the
        // second flashing bullet from the front gets the light. The check above keeps the
        // remainder from dividing by zero.
        std::int32_t k = RandWrapper() % flagged;
        for (ListNode *n = activeBullets_.Next(); n != &activeBullets_; n = n->Next()) {
            Bullet *b = static_cast<Bullet *>(n);
            // The order of the test matters: k counts down only on bullets that flash.
            if (b->muzzleFlashDrawn && k-- == 0) {
                const RzV3d origin = ToRzV3d(b->origin);
                RzFrameTranslateBy(frame, &origin, RZ_COMBINE_REPLACE);
                gunLight_->object.object.flags = RZ_LIGHT_LIGHTS_ATOMICS | RZ_LIGHT_LIGHTS_WORLD;
                return;
            }
        }
    }
    // No flash this tick: the light is moved far off and its flags are cleared, so it lights
    // nothing.
    const RzV3d far{kFarAway, kFarAway, kFarAway};
    RzFrameTranslateBy(frame, &far, RZ_COMBINE_REPLACE);
    gunLight_->object.object.flags = 0;
}

void BulletManager::OnMessage(const CMessage *) {
    // Unlinking first makes this a single shot per manager, so a later load message does not set
    // up a second light.
    Unlink(afterLevelLoad_);
    SetUpGunLight();
}

void BulletManager::SetUpGunLight() {
    std::uint32_t id = 0;
    GameEventIdFromName(&id, "GunLight");
    GameEventIterator it;
    // Only a light effect gives its light: any other listener of the name is
    // not taken for one.
    CFXBaseLight *effect = CFXBaseLight::FromListener(FindFirstGameEventListener(&id, &it));
    if (effect && effect->Light()) {
        gunLight_ = effect->Light();
        gunLightBorrowed_ = 1;
        LightBoxExcludeLight(gunLight_);
        return;
    }
    gunLightBorrowed_ = 0;
    // Without a world or a light, gunLight_ stays null and UpdateGunLight does nothing; shots
    // still work.
    if (!MainWorld) {
        return;
    }
    RzLightSource *light = CreatePointLightWithFrame(RzLightColour{1.0f, 0.714f, 0.353f, 1.0f});
    if (!light) {
        return;
    }
    RzBspWorldInsertLight(MainWorld, light);
    LightBoxExcludeLight(light);
    RzLightSourceSetRadius(light, 60.0f);
    gunLight_ = light;
}

BulletManager *BulletManagerCreate() {
    // The old manager goes first, so its subscriptions and pools are released before the new one
    // takes its own. If the new one fails, none is left.
    delete TheBulletManager;
    BulletManager *m = new (std::nothrow) BulletManager();
    // The constructor has already set TheBulletManager; deleting m clears it again, and FireBullet
    // then returns null.
    if (m && !m->IsReady()) {
        // Every shot needs both pools: no manager without them.
        delete m;
        m = nullptr;
    }
    return m;
}

Bullet *FireBullet(const RzAffineMatrix *muzzle, const BulletShooter *shooter, float speed, std::int32_t weaponType,
                   std::int32_t tracerOn, std::int32_t muzzleTicks, float tracerWidth, std::int32_t tracerLevel,
                   std::int32_t heavy) {
    // Null means either no manager or a launcher shot that became a grenade, so callers must check
    // the result before using it.
    if (!TheBulletManager) {
        return nullptr;
    }
    return TheBulletManager->Fire(muzzle, shooter, speed, weaponType, tracerOn, muzzleTicks, tracerWidth,
                                  tracerLevel, heavy);
}

void SendRpgBoom(const Vector3 *point) {
    if (!bulletEvents.rpgBoom) {
        GameEventIdFromName(&bulletEvents.rpgBoom, "RPG_Boom");
    }
    // Listeners receive a pointer to this copy, so the caller's point cannot be changed through
    // it.
    Vector3 p = *point;
    SendGameEventAt(&bulletEvents.rpgBoom, &p, ToRzV3d(p));
}

void SendSpurtRocket(void *data, const Vector3 &point) {
    if (!bulletEvents.spurtRocket) {
        GameEventIdFromName(&bulletEvents.spurtRocket, "SpurtRocket");
    }
    SendGameEventAt(&bulletEvents.spurtRocket, data, ToRzV3d(point));
}
