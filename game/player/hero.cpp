#include "hero.h"

#include <cmath>
#include <new>

#include "baclump.h"
#include "baframe.h"
#include "batextur.h"
#include "bulletfire.h"
#include "bulletmessage.h"
#include "charactershadow.h"
#include "fwtouch.h"
#include "commandpacket.h"
#include "commandpacketreader.h"
#include "crc32table.h"
#include "crcname.h"
#include "coverqueries.h"
#include "cweapon.h"
#include "entityclassregistration.h"
#include "frameloop.h"
#include "fwlog.h"
#include "gameevents.h"
#include "gamesound.h"
#include "gamerandom.h"
#include "gameutilities.h"
#include "heroanimdef.h"
#include "herolocal.h"
#include "heroservices.h"
#include "lightbox.h"
#include "lodgeometry.h"
#include "message.h"
#include "padinput.h"
#include "plcore/bamatrix.h"
#include "probecache.h"
#include "probeground.h"
#include "proxyclump.h"
#include "rzphanim.h"
#include "rzplodatm.h"
#include "rzpskin.h"
#include "screenefx.h"
#include "shadowsystem.h"
#include "simplecamera.h"
#include "surfacelist.h"
#include "systemcommands.h"
#include "visbox.h"

namespace {

const CEntityClassRegistration registration("hero", CreateHero);

const float kChestHeight = 10.0f;
const float kHeadHeight = 15.0f;
// The sphere about the legs and body that touches what stands in the way.
const float kTouchHeight = 5.0f;
const float kTouchRadius = 5.0f;
// An example pickup gives a quarter of full health.
const float kExamplePickupHealth = 0.25f;
// The floor search under a start: a cylinder of radius 1 from 100 below to
// 10 above the start point.
const float kStartProbeRadius = 1.0f;
const float kStartProbeLowest = -100.0f;
const float kStartProbeHighest = 10.0f;
// A start lowers onto the ground ahead by at most a 1/60 s fall.
const float kStartSettle = 98.1f / 3600.0f;
const float kShadowSize = 10.0f;
// The shadow's kind as the hero keeps it: his own shadow, drawn in full at
// any distance, its facing threshold following his cover.
const std::int32_t kShadowKindOwn = 0;
const std::uint16_t kLinkPriority = 0x8000;
// The weapon kick's steps an update: up 4 degrees, back 2.
const float kKickRise = 0.0698132f;
const float kKickFall = 0.0349066f;

// The framework messages, in the order of msgRefs; the one linked is
// HERO_MSG_HEALTH_PAC_ACQUIRED.
const char *const kFrameworkMessages[HERO_FRAMEWORK_MESSAGE_COUNT] = {
    "iMsgPadRawData",        "iMsgVibrationOn",       "iMsgVibrationOff",     "iMsgVibrationEnable",
    "iMsgVibrationDisable",  "iMsgVibrationPause",    "iMsgVibrationUnpause", "iMsgHealthPacAcquired",
    "MSG_CROSSHAIRDATA",     "iMsgSniperScopeOn",     "iMsgSniperScopeOff",   "iMsgSearchCylindricalCover"};

// The game events the listener role subscribes to, by slot of subscribed_.
enum HeroEvent {
    EV_R_STEP,
    EV_L_STEP,
    EV_GAME_UNPAUSED,
    EV_KILL_HERO,
    EV_RECEIVE_TRANSMISSION,
    EV_END_TRANSMISSION,
    EV_REMOVE_ALL_WEAPONS,
    EV_REMOVE_ALL_GRENADES,
    EV_MISSION_FAILED,
    EV_COUNT
};
const char *const kEventNames[EV_COUNT] = {"r_step",
                                           "l_step",
                                           "GameUnpaused",
                                           "iMsgKillHero",
                                           "iMsgReceiveTransmission",
                                           "iMsgEndTransmission",
                                           "iMsgRemoveAllWeapons",
                                           "iMsgRemoveAllGrenades",
                                           "iMsgMissionFailed"};

// The five fields a shake block reads after its on switch: amplitude, rise
// share, fall share, duration, final word.
enum ShakeField { SHAKE_ON, SHAKE_AMPLITUDE, SHAKE_RISE, SHAKE_FALL, SHAKE_DURATION, SHAKE_FINAL };

// The id of "iMsgTurningOffPad", hashed once for all heroes.
std::uint32_t turningOffPadId = 0;

// The shadow pass draws the hero's cut-down skin when there is one.
std::int32_t HeroShadowLodSelect(RzDrawableAtomic *atomic) {
    const RzpLodAtmRecord *record = RzpLodAtmGetRecord(atomic);
    return Shadows().ShadowPassActive && record && record->geometries[1] ? 1 : 0;
}

// Tells the renderer which atomics of the hero are skinned: 1 where the
// geometry carries skin data, else 0.
RzDrawableAtomic *MarkSkinnedAtomic(RzDrawableAtomic *atomic, void *) {
    if (AtomicRenderData *data = GetAtomicRenderData(atomic)) {
        data->skinned = atomic->geometry && RzpSkinOfGeometry(atomic->geometry) ? 1 : 0;
    }
    return atomic;
}

RzDrawableAtomic *MarkShadowCaster(RzClumpModel *clump, const char *frameName) {
    RzDrawableAtomic *atomic = nullptr;
    const std::int32_t crc = static_cast<std::int32_t>(CCrc32Table::Instance().HashString(frameName, 0));
    if (ClumpFindAtomicByCrcName(clump, crc, &atomic) && atomic) {
        if (AtomicRenderData *data = GetAtomicRenderData(atomic)) {
            data->shadowCaster = 1;
        }
    }
    return atomic;
}

} // namespace

CCommandHandler *CreateHero(const CCommandPacket &packet) {
    hero *h = new (std::nothrow) hero(packet);
    if (h && !h->Model()) {
        LogPrintf(LOG_WARNING, "hero: the packet brings no model; no hero is created");
        delete h;
        return nullptr;
    }
    return h;
}

hero::hero() { Construct(nullptr); }

hero::hero(const CCommandPacket &packet) { Construct(&packet); }

void hero::Construct(const CCommandPacket *packet) {
    RzAffineMatrixSetIdentity(&eyeMatrix);
    for (int i = 0; i < HERO_FRAMEWORK_MESSAGE_COUNT; ++i) {
        msgRefs[i].Register(kFrameworkMessages[i], nullptr);
    }
    Link(msgRefs[HERO_MSG_HEALTH_PAC_ACQUIRED], nullptr, kLinkPriority);
    for (int i = 0; i < HERO_MESSAGE_COUNT; ++i) {
        GameEventIdFromName(&HeroMessageIds[i], HeroMessageNames[i]);
    }
    for (int i = 0; i < EV_COUNT; ++i) {
        SubscribeGameEventByName(this, &subscribed_[i], kEventNames[i]);
    }
    GameEventIdFromName(&actionTriggerEventId, "iMsgHeroActionTrigger");
    GameEventIdFromName(&hashedOnly_[0], "iMsgEnabledObjectives");
    GameEventIdFromName(&hashedOnly_[1], "HeroIsDead");
    GameEventIdFromName(&hashedOnly_[2], "FootStepParticles");
    cameraRecord.viewAngle = 0.7853982f;
    SendHealthBar(1.0f, 0.0f);

    if (packet) {
        BuildModel(*packet);
    }
    LinkSkeletonBones();

    GameEventIdFromName(&runTickId_, "RunTick");
    GameEventIdFromName(&pausedTickId_, "PausedTick");
    SubscribeGameEvent(this, &runTickId_);
    SubscribeGameEvent(this, &pausedTickId_);
    if (clump) {
        // The hero brings bullets into a level, and its body takes them.
        if (!TheBulletManager) {
            BulletManagerCreate();
        }
        RegisterBulletTarget(this);
        RegisterShotAnswerer(this);
        proxies = new (std::nothrow) ProxyClump();
        if (proxies) {
            proxies->Build(clump, animController ? &animController->activeSkeleton : nullptr);
            proxies->SetState(2);
            proxies->forwardTarget = this;
        }
        // The weapons are objects of their own: the gun bones stay empty.
        if (animController) {
            animController->DestroyAtomicsAtBone(boneIds[HERO_BONE_GUN_RIGHT]);
            animController->DestroyAtomicsAtBone(boneIds[HERO_BONE_GUN_LEFT]);
        }
    }
    afterLevelLoad_.Register("iMsgAfterLevelLoad", nullptr);
    Link(afterLevelLoad_, nullptr, kLinkPriority);
    afterLoadLinked_ = true;
    // Delivered to the hero alone (it touched the sender): not linked.
    teleport_.Register("ACTN_TELEPORT", "RzFrame*");
    examplePickup_.Register("FPS_Example_Pickup", "CEventHandler*");

    TheHero = this;
    ShadowSetHeroCoverQuery(HeroShadowCover);  // its shadow asks it about its cover
    if (clump) {
        LightBoxAttachClump(clump, &lightRecord);
    }
    GameEventIdFromName(&cameraShakeEventId, "SetCameraShake");
    if (turningOffPadId == 0) {
        GameEventIdFromName(&turningOffPadId, "iMsgTurningOffPad");
    }
    Place({0.0f, 0.0f, 0.0f});
}

void hero::BuildModel(const CCommandPacket &packet) {
    if (clump) {
        DestroyClump(clump);
    }
    clump = CreateClumpFromAttachedResources(packet, this);
    if (!clump) {
        return;
    }
    animController = new (std::nothrow) AnimController();
    if (animController && !animController->Init(HERO_ANIM_COUNT, clump)) {
        delete animController;
        animController = nullptr;
    }
    if (animController) {
        animController->AttachAnimCatalog("heroanim", 0);
        animController->AttachMessageCatalog("heromsganim", 1);
        const int found = HeroLoadAnimSlots(animController);
        if (found < HERO_ANIM_COUNT) {
            LogPrintf(LOG_WARNING, "hero: %d of %d animations found in \"heroanim\"", found, HERO_ANIM_COUNT);
        }
        if (!(animController->blendRemaining > 0.0f)) {
            HeroPlayAnim(animController, HERO_ANIM_RELAX_IDLE);
            animRate = 1.0f;
        }
        animController->Advance(1.0f, nullptr, nullptr);
    } else {
        LogPrintf(LOG_ERROR, "hero: no memory for the animation controller");
    }
    for (int i = 0; i < HERO_BONE_COUNT; ++i) {
        boneIds[i] = static_cast<std::int32_t>(CCrc32Table::Instance().HashString(HeroBoneNames[i], 0));
        HeroBoneIds[i] = boneIds[i];
    }
}

hero::~hero() {
    // A low-health static still running would call back into this hero.
    ScreenEfxStopTvStatic(this);
    delete shadow;
    shadow = nullptr;
    DestroyWeapons();
    if (bodyTexture) {
        RzNamedTextureRelease(bodyTexture);
        bodyTexture = nullptr;
    }
    Unlink(msgRefs[HERO_MSG_HEALTH_PAC_ACQUIRED]);
    for (CMessageRef &ref : msgRefs) {
        ref.Unregister();
    }
    if (clump) {
        UnregisterBulletTarget(this);
        UnregisterShotAnswerer(this);
    }
    if (afterLoadLinked_) {
        Unlink(afterLevelLoad_);
    }
    afterLevelLoad_.Unregister();
    teleport_.Unregister();
    examplePickup_.Unregister();
    UnsubscribeGameEvent(this, &runTickId_);
    UnsubscribeGameEvent(this, &pausedTickId_);
    for (std::uint32_t &id : subscribed_) {
        UnsubscribeGameEvent(this, &id);
    }
    if (animController) {
        animController->Destroy();
        delete animController;
        animController = nullptr;
    }
    if (TheHero == this) {
        TheHero = nullptr;
    }
    if (proxies) {
        proxies->SetState(0);
        delete proxies;
        proxies = nullptr;
    }
    if (clump) {
        DestroyClump(clump);
        clump = nullptr;
    }
}

void hero::ApplyCommands(const CCommandPacket &packet) {
    if (clump) {
        ApplySystemCommandsToClump(clump, packet);
    }
    // The start: the model's frame once the placement is applied to it; a
    // model-less hero reads the placement itself.
    RzAffineMatrix placed = {};
    if (ReadPlacedMatrix(packet, &placed)) {
        PlaceAtStart(clump ? RzFrameModellingMatrix(RzClumpModelFrame(clump)) : &placed);
    }
    for (CCommandPacketReader r(packet, "hero"); !r.AtEnd(); r.Next()) {
        const CCommandEntry &e = r.GetEntry();
        const std::uint32_t command = e.GetCommand();
        float value = 0.0f;
        std::int32_t word = 0;
        if (!e.GetFloat(&value) || !e.GetInt32(&word)) {
            continue;
        }
        if (command >= HERO_CMD_FRAMING_A0 && command <= HERO_CMD_FRAMING_C2) {
            camera.framing[command - HERO_CMD_FRAMING_A0] = value;
        } else if (command == HERO_CMD_PROXY_SCALE) {
            if (proxies) {
                proxies->SetScale(value);
            }
        } else if (command == HERO_CMD_NO_DAMAGE) {
            noDamage = word;
        } else if (command >= HERO_CMD_SCOPE_LOOK_PITCH && command <= HERO_CMD_SNIPER_LOOK_YAW) {
            controls.lookScale[command - HERO_CMD_SCOPE_LOOK_PITCH] = value;
        } else if (command >= HERO_CMD_SHAKE_A_ON && command < HERO_CMD_SHAKE_B_ON) {
            ApplyShake(shakeA, command - HERO_CMD_SHAKE_A_ON, e);
        } else if (command >= HERO_CMD_SHAKE_B_ON && command < HERO_CMD_LOW_HEALTH_LEVEL) {
            ApplyShake(shakeB, command - HERO_CMD_SHAKE_B_ON, e);
        } else if (command == HERO_CMD_LOW_HEALTH_LEVEL) {
            lowHealthLevel = value * maxHealth;
        } else if (command >= HERO_CMD_STATIC_VALUE_1 && command <= HERO_CMD_STATIC_VALUE_3) {
            staticValues[command - HERO_CMD_STATIC_VALUE_1] = value;
        } else if (command == HERO_CMD_STATIC_PERIOD_BASE) {
            staticPeriodBase = value;
            StartStaticPeriod();
        } else if (command == HERO_CMD_STATIC_PERIOD_SPREAD) {
            staticPeriodSpread = value;
            StartStaticPeriod();
        }
    }
}

void hero::ApplyShake(HeroCameraShake &block, std::uint32_t field, const CCommandEntry &entry) {
    float value = 0.0f;
    std::uint32_t word = 0;
    entry.GetFloat(&value);
    entry.GetUInt32(&word);
    // The shares are of the amplitude in force when they are read.
    switch (field) {
    case SHAKE_ON:
        block.on = word != 0 ? 1 : 0;
        if (block.on) {
            block.elapsed = 0.0f;
            SendShake(block);
        }
        break;
    case SHAKE_AMPLITUDE:
        block.amplitude = value;
        break;
    case SHAKE_RISE:
        block.rise = block.amplitude * value;
        break;
    case SHAKE_FALL:
        block.fall = block.amplitude - block.amplitude * value;
        break;
    case SHAKE_DURATION:
        block.duration = value;
        break;
    case SHAKE_FINAL:
        block.finalWord = word;
        break;
    }
}

CameraShakeRecord HeroShakeRecord(const HeroCameraShake &block) {
    CameraShakeRecord record = {};
    record.active = block.on;
    record.flash = 0;
    record.elapsed = block.elapsed;
    record.duration = block.amplitude;
    record.fadeIn = block.rise;
    record.fadeOutStart = block.fall;
    record.amplitude = block.duration;
    return record;
}

void hero::SendShake(const HeroCameraShake &block) {
    CameraShakeRecord record = HeroShakeRecord(block);
    SendGameEvent(&cameraShakeEventId, &record);
}

void hero::StartStaticPeriod() {
    const float b = staticPeriodBase;
    staticPeriod = 2.0f * b + b * staticPeriodSpread * (2.0f * RandomFloat() - 1.0f);
    staticTimer = staticPeriod;
}

void hero::PlaceAtStart(const RzAffineMatrix *matrix) {
    if (!matrix) {
        return;
    }
    heading = std::atan2(matrix->at.x, matrix->at.z);
    camera.yaw = heading;
    // The start turned about the vertical alone, at the start point.
    RzAffineMatrix start;
    RzAffineMatrixSetIdentity(&start);
    const float s = std::sin(heading), c = std::cos(heading);
    start.right = {c, 0.0f, -s};
    start.up = {0.0f, 1.0f, 0.0f};
    start.at = {s, 0.0f, c};
    start.pos = matrix->pos;
    Vector3 position = ToVector3(matrix->pos);
    // Snap onto the floor only when one was found: without one the start
    // point stands as the level gives it.
    GroundSample ground = {};
    const float floor =
        ProbeGroundInCylinder(&start, kStartProbeRadius, kStartProbeLowest, kStartProbeHighest, &ground);
    if (floor > kStartProbeLowest) {
        position.y += floor;
        // Then the ground as the movement step sees it a step ahead: it
        // lifts the feet onto a floor above them, and lowers them only by
        // as little as a standing hero's step would (a start on a ledge
        // stays on the ledge).
        GroundSample under = groundSample;
        const Vector3 ahead = ToVector3(start.at) * bodyBoxAhead;
        const float offset = GroundOffset(position, heading, ahead, &under);
        if (offset > 0.0f ? offset < kStartProbeHighest : offset > -kStartSettle) {
            position.y += offset;
        }
        groundSample = under;
        groundSurface = under.surface;
        UpdateShadowLevel(groundSurface);
    }
    if (clump) {
        RzFrame *frame = RzClumpModelFrame(clump);
        RzAffineMatrix *m = RzFrameModellingMatrix(frame);
        m->right = start.right;
        m->up = start.up;
        m->at = start.at;
        m->pos = ToRzV3d(position);
        RzAffineMatrixMarkChanged(m);
        RzFrameMarkDirty(frame);
    }
    Place(position);
    // The camera starts behind the hero with its side offset in place.
    SetLookOffset(camera.pitch, camera.yaw);
    StandardCamera(position);
    if (animController) {
        animController->TouchRoot();
        animController->Advance(1.0f, nullptr, nullptr);
    }
    HeroAttachWeaponToHand(this);
    const RzV3d viewer = ToRzV3d(position_);
    VisBoxUpdateViewer(&viewer);
}

void hero::UpdateShadowLevel(std::uint32_t surface) {
    const std::uint32_t flags = surface >> 16;
    const int level = (flags & SURFACE_SHADOWED_2)   ? 2
                      : (flags & SURFACE_SHADOWED_3) ? 3
                      : (flags & SURFACE_SHADOWED_4) ? 4
                                                     : 0;
    MakeCharacterLightRecord(&lightRecord, level, lightRecord.render);
}

void hero::UpdateKick() {
    if (weapons.kickAngle < weapons.kickTarget) {
        weapons.kickAngle += kKickRise;
        if (weapons.kickAngle > weapons.kickTarget) {
            weapons.kickAngle = weapons.kickTarget;
            weapons.kickTarget = 0.0f;
        }
    } else if (weapons.kickAngle > 0.0f) {
        weapons.kickAngle = std::fmax(weapons.kickAngle - kKickFall, 0.0f);
    }
}

void hero::Place(const Vector3 &position) {
    position_ = position;
    aimPoints_[0] = position + Vector3{0.0f, kChestHeight, 0.0f};
    aimPoints_[1] = position + Vector3{0.0f, kHeadHeight, 0.0f};
    aimPoints_[2] = aimPoints_[0];
    aimPoints_[3] = aimPoints_[0];
    PublishHeroPosition(position_);
}

void hero::SetPosition(const Vector3 &position) { Place(position); }

Vector3 hero::ChestPoint() const {
    // The chest bone of the posed skeleton; the fixed point above the feet
    // for a hero without one.
    Vector3 chest = aimPoints_[0];
    if (TheHero == this) {
        HeroGetTargetPoint(0, &chest);
    }
    return chest;
}

void hero::SendHealthBar(float healthShare, float regenShare) {
    float bar[2] = {healthShare, regenShare};
    SendGameEvent(&HeroMessageIds[0], bar);
}

void hero::OnMessage(const CMessage *message) {
    if (!message) {
        return;
    }
    if (message->entry == afterLevelLoad_.GetEntry()) {
        AfterLevelLoad();
    } else if (message->entry == msgRefs[HERO_MSG_HEALTH_PAC_ACQUIRED].GetEntry() && message->data) {
        // The data is one pointer-sized word: the pack's value in, the
        // pickup's answer out, written whole.
        // The answer only says whether the kind is a health pack: healing
        // comes from the pickup itself.
        std::intptr_t *word = static_cast<std::intptr_t *>(message->data);
        *word = CheckHealthPackKind(*word) ? 1 : 0;
    } else if (message->entry == teleport_.GetEntry() && message->data) {
        TeleportTo(static_cast<const RzFrame *>(message->data));
    } else if (message->entry == examplePickup_.GetEntry() && message->data) {
        TakeExamplePickup(static_cast<CEventHandler *>(message->data));
    }
}

void hero::TouchWhatIsReached() {
    // The legs and the body up to the chest: what stands or lies in the
    // way of a step.
    if (state == HERO_STATE_START || state == HERO_STATE_DYING) {
        return;
    }
    const RzV3d centre = ToRzV3d(Position() + Vector3{0.0f, kTouchHeight, 0.0f});
    TouchAt(&centre, kTouchRadius, this);
}

void hero::TeleportTo(const RzFrame *destination) {
    // Where the destination stands and faces, on the floor there, at rest.
    PlaceAtStart(RzFrameWorldMatrix(const_cast<RzFrame *>(destination)));
    knockVelocity = {0.0f, 0.0f, 0.0f};
    driftVelocity = {0.0f, 0.0f, 0.0f};
}

void hero::TakeExamplePickup(CEventHandler *pickup) {
    // Taken only when it heals: at full health it stays for later.
    if (AddHealth(kExamplePickupHealth)) {
        pickup->DeleteLater();
    }
}

void hero::AfterLevelLoad() {
    ApplyInitialLoadout();
    if (health > maxHealth) {
        health = maxHealth;
    }
    SendGrenadeCount();
    SelectWeaponSlot(weapons.slot);
    std::int32_t kind = weapons.grenadeType;
    SendGameEvent(&HeroMessageIds[5], &kind);
    LoadSounds();
    Unlink(afterLevelLoad_);
    afterLoadLinked_ = false;
    SendHealthBar(0.0f, 0.0f);
    // The weapon just drawn goes into the hand of the posed skeleton.
    PostAnimationUpdate();
}

void hero::LoadSounds() {
    struct Wave {
        const char *name;
        std::int32_t hero::*id;
    } const waves[] = {
        {"Grenade Throw", &hero::soundGrenadeThrow}, {"DivingGrunt", &hero::soundDivingGrunt},
        {"Gunbutt", &hero::soundGunbutt},            {"DivingLanding", &hero::soundDivingLanding},
        {"Sniperzoom 1", &hero::soundSniperZoom},
    };
    for (const Wave &w : waves) {
        this->*w.id = SoundGetId(w.name);
        if (this->*w.id == -1 && SoundIsEnabled()) {
            LogPrintf(LOG_WARNING, "hero: no wave \"%s\" in the level's sound banks", w.name);
        }
    }
}

void hero::PlaySound(std::int32_t soundId, const Vector3 &at) {
    if (soundId != -1) {
        const RzV3d position = ToRzV3d(at);
        PlaySoundByIdInCategory(soundId, &position, herolocal::kHeroSoundCategory, 1.0f, 0);
    }
}

void hero::OnGameEvent(const std::uint32_t *eventId, void *data) {
    const std::uint32_t id = *eventId;
    if (OnBulletEvent(id, data)) {
        return;
    }
    if (id == runTickId_) {
        frameTime = FrameTime;
        frameSteps = frameTime * 60.0f;
        if (!firstTickDone_) {
            FirstTick();
        }
        if (weapons.timer > 0.0f) {
            weapons.timer -= frameTime;
        }
        // Without a pad only the start runs: the hero waits in its pose.
        if (ReadPad(0, 0)) {
            Update();
        } else if (state == HERO_STATE_START) {
            HeroStart();
        }
        HeroAttachWeaponToHand(this);
        FollowWithShadow();
        FollowWeaponDisplay();
        Tick();
        if (state != HERO_STATE_DYING) {
            const RzV3d viewer = ToRzV3d(ChestPoint());
            VisBoxUpdateViewer(&viewer);
        }
        LowHealthStatic();
        // One trace line a tick for a developer who asked for debug lines.
        if (LogMinimumLevel() >= LOG_DEBUG) {
            LogPrintf(LOG_DEBUG, "hero: frame %u state %d position %.2f %.2f %.2f yaw %.4f health %.2f",
                      static_cast<unsigned>(FrameCounter), static_cast<int>(state), position_.x, position_.y,
                      position_.z, heading, health);
        }
    } else if (id == pausedTickId_) {
        ReadPad(0, 0);
        Tick();
    } else if (id == subscribed_[EV_R_STEP] || id == subscribed_[EV_L_STEP]) {
        OnFootStep(id == subscribed_[EV_R_STEP], static_cast<RzFrame *>(data));
    } else if (id == subscribed_[EV_GAME_UNPAUSED]) {
        ReadPad(0, 0);
    } else if (id == subscribed_[EV_KILL_HERO]) {
        // Dying once is enough: the level reloads on the first "HeroIsDead".
        if (state != HERO_STATE_DYING) {
            Die();
        }
    } else if (id == subscribed_[EV_RECEIVE_TRANSMISSION]) {
        // A dying hero does not rise for a call; a chatting one lets go of a
        // mounted gun and leaves the scope.
        if (state != HERO_STATE_DYING) {
            LeaveScopeAndGun();
            state = HERO_STATE_CHAT;
            inChat = 1;
        }
    } else if (id == subscribed_[EV_END_TRANSMISSION]) {
        inChat = 0;
    } else if (id == subscribed_[EV_MISSION_FAILED]) {
        SendGameEvent(&hashedOnly_[1], nullptr);
        SetDisabledInputGroups(HERO_GROUP_ALL);
    } else if (id == subscribed_[EV_REMOVE_ALL_GRENADES]) {
        for (std::int32_t &count : weapons.grenadeCount) {
            count = 0;
        }
        std::int32_t selected = weapons.grenadeCount[weapons.grenadeType & 3];
        SendGameEvent(&HeroMessageIds[4], &selected);
    } else if (id == subscribed_[EV_REMOVE_ALL_WEAPONS]) {
        // Slots never filled (before the level's loadout) hold no weapon.
        for (HeroWeaponSlot &slot : weapons.slots) {
            if (slot.present) {
                slot.present = 0;
                slot.reserve = 0;
                if (slot.weapon) {
                    slot.weapon->EmptyClip();
                }
            }
        }
        SendAmmoRounds();
        SendAmmoReserve();
    }
}

void hero::FirstTick() {
    firstTickDone_ = true;
    if (!clump) {
        return;
    }
    shadow = new (std::nothrow) CharacterShadow(clump, kShadowSize);
    RzDrawableAtomic *skinned = nullptr;
    RzClumpModelEachAtomic(clump, AtomicFindSkinned, &skinned);
    if (skinned && RzDrawableAtomicExtensionOffset(RZP_LODATM_PLUGIN_ID) < 0) {
        LogPrintf(LOG_WARNING, "hero: no level-of-detail plug-in; the shadow draws the full skin");
    } else if (skinned) {
        // Level 1, the shadow's cut-down skin, only when the level has one.
        RzPolyGeometry *own = skinned->geometry;
        RzPolyGeometry *cutDown = FindSkinnedGeometry(FindClumpResourceByName("hero_shadow"));
        RzpLodAtmSetGeometry(skinned, 0, own);
        if (cutDown) {
            RzpLodAtmSetGeometry(skinned, 1, cutDown);
        } else {
            LogPrintf(LOG_WARNING, "hero: no \"hero_shadow\" model; the shadow draws the full skin");
        }
        RzpLodAtmSetSelector(skinned, HeroShadowLodSelect);
        RzpLodAtmHookRender(skinned);
    }
    RzClumpModelEachAtomic(clump, MarkSkinnedAtomic, nullptr);
    MarkShadowCaster(clump, "head");
    MarkShadowCaster(clump, "LHandFist2");
    MarkShadowCaster(clump, "RHandTrigger2");
    FollowWithShadow();
}

void hero::FollowWithShadow() {
    if (!shadow) {
        return;
    }
    // The held weapon casts its part of the shadow, and the shadow stays
    // the hero's own kind, which a new shadow is not.
    shadow->SetSecondClump(weapons.held ? weapons.held->GetModel() : nullptr);
    shadow->SetKind(kShadowKindOwn);
    // The head of the skeleton drawn this frame: the blended one while a
    // cross-fade runs, else the playing one.
    RzpHAnimSkeleton *drawn = animController ? animController->activeSkeleton : nullptr;
    RzAffineMatrix *matrices = drawn ? RzpHAnimSkeletonGetMatrices(drawn) : nullptr;
    const int node = matrices ? RzpHAnimIdToIndex(drawn, boneIds[HERO_BONE_HEAD]) : -1;
    if (node >= 0 && node < drawn->nodeCount) {
        shadow->SetTopMatrix(&matrices[node]);
    }
}

void hero::Tick() {
    PublishHeroPosition(position_);
    SendGameEvent(&Cameras().setupEventId, &cameraRecord);
}

std::uint8_t hero::ReadPad(std::int32_t word0, std::int32_t word1) {
    return controls.ReadPad(msgRefs[HERO_MSG_PAD_RAW_DATA], word0, word1);
}

float hero::LookPitch() const {
    const std::int32_t type = weapons.held ? weapons.held->GetWeaponType() : 0;
    return controls.LookPitch({frameTime, frameSteps, enemyInSights != 0, scopeOn != 0, type});
}

float hero::LookYawAccelerated() {
    const std::int32_t type = weapons.held ? weapons.held->GetWeaponType() : 0;
    return controls.LookYawAccelerated({frameTime, frameSteps, enemyInSights != 0, scopeOn != 0, type});
}

void hero::RequestVibrationMotor1(std::int32_t a, std::int32_t b, std::int32_t strength, float duration) {
    HeroControlState::RequestVibrationMotor1(msgRefs[HERO_MSG_VIBRATION_ON], a, b, strength, duration);
}

void hero::RequestVibration(std::int32_t a, std::int32_t b, std::int32_t strength, float duration) {
    HeroControlState::RequestVibration(msgRefs[HERO_MSG_VIBRATION_ON], a, b, strength, duration);
}
