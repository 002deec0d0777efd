/*
 * Runs a breakable object made of numbered slots, each of which can have its own clump, collision
 * proxies and one-slot animation controller. selectedSlot_ decides animation, sound and events,
 * while shownSlot_ names the slot whose clump and proxies stand in the world; the two differ when
 * the selected slot has no clump of its own. Packets set up the slots, select events leave a
 * request in pendingSlot_, and the tick carries it out through SelectSlot. Hits and the destroy
 * event meet in ApplyDamage, which fills one damage total shared by the slots until Reset clears
 * it.
 */
#include "animbustable.h"

#include <cstring>
#include <new>

#include "animcontroller.h"
#include "baclump.h"
#include "baframe.h"
#include "baworld.h"
#include "baworobj.h"
#include "bulletmessage.h"
#include "bustable.h"
#include "commandmatrix.h"
#include "commandpacketreader.h"
#include "entityclassregistration.h"
#include "frameloop.h"
#include "fysxcollider.h"
#include "gameevents.h"
#include "gameutilities.h"
#include "lightbox.h"
#include "proxyclump.h"
#include "resourcelist.h"
#include "gamesound.h"
#include "switchable.h"
#include "systemcommands.h"
#include "target.h"
#include "weaponreadings.h"

namespace {

CCommandHandler *CreateAnimBustable(const CCommandPacket &packet) {
    return new (std::nothrow) AnimBustable(packet, 1);
}

const CEntityClassRegistration registration("AnimBustable", CreateAnimBustable);

// "BULLETHITME", computed once for the process.
const std::uint32_t *BulletHitMeId() {
    // A static, so the lookup runs on the first call and the returned address stays valid for the
    // rest of the run.
    static const std::uint32_t id = [] {
        std::uint32_t v = 0;
        return *GameEventIdFromName(&v, "BULLETHITME");
    }();
    return &id;
}

// The destroyed event's data: the damage point and straight up.
struct AnimBustableDestroyedRecord {
    // Replaced by the object's own position when useHitPoint_ is off.
    Vector3 point;
    Vector3 up;
};

// Where a clump stands: its frame's world matrix in *matrix (the identity
// without a clump or frame); the world that holds it, or null.
RzBspWorld *ClumpPlacement(RzClumpModel *clump, RzAffineMatrix *matrix) {
    *matrix = {};
    matrix->right.x = matrix->up.y = matrix->at.z = 1.0f;
    if (!clump) {
        return nullptr;
    }
    if (RzFrame *frame = RzClumpModelFrame(clump)) {
        *matrix = *RzFrameWorldMatrix(frame);
    }
    // A null world is a normal answer: callers then place the new clump without inserting it
    // anywhere.
    return RzClumpModelOwningWorld(clump);
}

} // namespace

// Searches the resources attached by this packet and copies the first clump whose name matches
// exactly. The caller owns the copy; null means that no name was given or nothing matched.
RzClumpModel *CopyAttachedClumpByName(const CCommandPacket &packet, const char *name) {
    if (!name) {
        return nullptr;
    }
    for (CCommandPacketReader r(packet, "CSystemCommands"); !r.AtEnd(); r.Next()) {
        const CCommandEntry &e = r.GetEntry();
        if (e.GetCommand() != SYSTEM_ATTACH_RESOURCE) {
            continue;
        }
        const char *type = nullptr;
        const char *resourceName = nullptr;
        void *data = FindResourceById(e.GetString(), &type, nullptr, &resourceName);
        // The type is compared as well as the name, because the untyped data is cast to a clump on
        // the strength of it.
        if (data && type && resourceName && std::strcmp(type, "rzID_CLUMP") == 0 &&
            std::strcmp(resourceName, name) == 0) {
            return RzClumpModelCopy(static_cast<RzClumpModel *>(data));
        }
    }
    return nullptr;
}

// The order matters: Reset selects slot 0, which places and shows that slot's clump and proxies,
// so both have to be there first. Slot 0 gets its clump here; the other slots stay empty until
// commands fill them.
AnimBustable::AnimBustable(const CCommandPacket &packet, int soundCategory) : soundCategory_(soundCategory) {
    BulletHitMeId();
    clumps_[0] = CreateClumpFromAttachedResources(packet, this);
    proxies_[0] = BuildProxies(clumps_[0], true);
    Reset();
    if (clumps_[shownSlot_]) {
        LightBoxAttachClump(clumps_[shownSlot_], &light_);
    }
    GameEventIdFromName(&runTick_, "RunTick");
    SubscribeGameEvent(this, &runTick_);
}

AnimBustable::~AnimBustable() {
    UnsubscribeGameEvent(this, HeroTargetingId());
    UnsubscribeGameEvent(this, &activateEvent_);
    UnsubscribeGameEvent(this, &deactivateEvent_);
    UnsubscribeGameEvent(this, &storeEvent_);
    UnsubscribeGameEvent(this, &destroyEvent_);
    UnsubscribeGameEvent(this, &runTick_);
    for (std::uint32_t &id : selectEvents_) {
        UnsubscribeGameEvent(this, &id);
    }
    if (soundHandle_ != -1) {
        StopSound(soundHandle_);
    }
    // Controllers and proxies are built on the clumps, and a controller of one slot may even work
    // on slot 0's clump, so they all go before any clump is destroyed.
    for (AnimController *&c : controllers_) {
        delete c;
        c = nullptr;
    }
    for (ProxyClump *&p : proxies_) {
        delete p;
        p = nullptr;
    }
    // The test lowers i before the body runs, so the slots go from the highest down to 0.
    for (int i = ANIM_BUSTABLE_SLOTS; i-- > 0;) {
        DestroyClump(clumps_[i]);
        clumps_[i] = nullptr;
    }
}

// Null comes back only when the allocation fails. If nothing could be built the caller still gets
// an empty object, made static and pointed at this one when forwardAlways is set, as it is for
// slot 0. The caller stores the result in proxies_ and owns it.
ProxyClump *AnimBustable::BuildProxies(RzClumpModel *clump, bool forwardAlways) {
    ProxyClump *proxies = new (std::nothrow) ProxyClump();
    if (!proxies) {
        return nullptr;
    }
    const bool built = clump && proxies->Build(clump, nullptr);
    proxies->UpdateBounds();
    if (built || forwardAlways) {
        FysxMakeProxyClumpStatic(proxies);
        proxies->forwardTarget = this;
    }
    return proxies;
}

void AnimBustable::ShowProxies(int slot) {
    // A proxy clump without proxies never goes live: it would answer
    // queries with nothing to test.
    ProxyClump *p = proxies_[slot];
    if (p && p->proxyCount > 0) {
        // State 2 is the live one; hiding, deactivating and destroying put the proxies back to
        // state 0.
        p->SetState(2);
    }
}

bool AnimBustable::HasAnimation(int slot) const {
    const AnimController *c = controllers_[slot];
    // The controller has a single slot of its own, so index 0 here is right whichever object slot
    // is asked about.
    return c && c->slots && c->slotCount > 0 && c->slots[0].animation;
}

// Prefers the matrix of the shown proxies and falls back on position_, which holds the place last
// given to PlaceAt.
Vector3 AnimBustable::ProxyPosition() const {
    ProxyClump *p = proxies_[shownSlot_];
    const RzAffineMatrix *m = p ? p->GetMatrix() : nullptr;
    return m ? Vector3{m->pos.x, m->pos.y, m->pos.z} : position_;
}

void AnimBustable::SendPositionEvent(const std::uint32_t *eventId) {
    if (*eventId != 0) {
        Vector3 position = position_;
        SendGameEventAt(eventId, &position, ToRzV3d(position));
    }
}

// The system commands are read here by hand because a new matrix has to move the proxies and
// position_ along with the clump. They apply to the shown clump and are skipped when there is
// none.
void AnimBustable::ApplyCommands(const CCommandPacket &packet) {
    if (RzClumpModel *shown = clumps_[shownSlot_]) {
        for (CCommandPacketReader r(packet, "CSystemCommands"); !r.AtEnd(); r.Next()) {
            const CCommandEntry &e = r.GetEntry();
            RzAffineMatrix m;
            std::int32_t hidden = 0;
            if (e.GetCommand() == SYSTEM_MATRIX && ReadCommandMatrix(e, &m)) {
                std::memset(&m.flags, 0, sizeof m.flags);
                PlaceAt(&m);
            } else if (e.GetCommand() == SYSTEM_HIDDEN && e.GetInt32(&hidden)) {
                if (hidden) {
                    DisableClumpRender(shown);
                } else {
                    LightBoxAttachClump(shown, &light_);
                }
            }
        }
    }
    for (CCommandPacketReader r(packet, "AnimBustable"); !r.AtEnd(); r.Next()) {
        const CCommandEntry &e = r.GetEntry();
        const std::uint32_t command = e.GetCommand();
        if (command < ANIM_BUSTABLE_FIRST_SLOT_BLOCK) {
            ApplyBaseCommand(e);
        } else if (command <= ANIM_BUSTABLE_LAST_COMMAND) {
            const std::uint32_t k = command - ANIM_BUSTABLE_FIRST_SLOT_BLOCK;
            // k = 0 gives slot 1, entry 0, and k = ANIM_BUSTABLE_SLOT_BLOCK gives slot 2, entry 0.
            // Slot 0 has no block, as the base commands set it up.
            ApplySlotCommand(packet, static_cast<int>(k / ANIM_BUSTABLE_SLOT_BLOCK) + 1, k % ANIM_BUSTABLE_SLOT_BLOCK,
                             e);
        }
    }
}

void AnimBustable::ApplyBaseCommand(const CCommandEntry &e) {
    static const CommandField<AnimBustable> fields[] = {
        FlagField(ANIM_BUSTABLE_DAMAGEABLE, &AnimBustable::damageable_),
        FlagField(ANIM_BUSTABLE_DESTROY_AT_MAXIMUM, &AnimBustable::destroyAtMaximum_),
        FloatField(ANIM_BUSTABLE_MAXIMUM_DAMAGE, &AnimBustable::maximumDamage_),
        FloatField(ANIM_BUSTABLE_HIT_CHANCE_UNDAMAGED, &AnimBustable::hitChanceUndamaged_),
        FloatField(ANIM_BUSTABLE_HIT_CHANCE_AT_MAXIMUM, &AnimBustable::hitChanceAtMaximum_),
        FlagField(ANIM_BUSTABLE_USE_HIT_POINT, &AnimBustable::useHitPoint_),
    };
    // Settings that are a plain store are handled by the table; what reaches the switch has a side
    // effect, a condition or an array element to fill.
    if (ApplyCommandField(e, fields, this)) {
        return;
    }
    const char *text = e.GetString();
    std::int32_t i = 0;
    float f = 0.0f;
    const bool hasInt = e.GetInt32(&i);
    const bool hasFloat = e.GetFloat(&f);
    switch (e.GetCommand()) {
    case ANIM_BUSTABLE_ACTIVE:
        if (hasInt) {
            if (i) {
                // The command does not look at active_ first, as the events do: sent to an active
                // object it still runs Activate, which clears the damage and selects slot 0 again.
                Activate();
            } else {
                Deactivate();
            }
        }
        break;
    case ANIM_BUSTABLE_ACTIVATE_EVENT: ResubscribeGameEventByName(this, &activateEvent_, text); break;
    case ANIM_BUSTABLE_DEACTIVATE_EVENT: ResubscribeGameEventByName(this, &deactivateEvent_, text); break;
    case ANIM_BUSTABLE_RESET:
        if (hasInt && i) {
            Reset();
        }
        break;
    // A new store event replaces the old one.
    case ANIM_BUSTABLE_STORE_EVENT: ResubscribeGameEventByName(this, &storeEvent_, text); break;
    case ANIM_BUSTABLE_DESTROY_EVENT: ResubscribeGameEventByName(this, &destroyEvent_, text); break;
    case ANIM_BUSTABLE_ANIMATION:
        if (text && *text) {
            // Slot 0's animation starts out looping, whereas those of the other slots are loaded
            // with looping off.
            SetSlotAnimation(0, text, 1, 1);
        }
        break;
    case ANIM_BUSTABLE_LOOP:
        // The flag lives in the controller that SetSlotAnimation creates, so a loop command counts
        // only after the animation command; loading another animation discards it.
        if (hasInt && HasAnimation(0)) {
            controllers_[0]->slots[0].loop = i != 0;
        }
        break;
    case ANIM_BUSTABLE_SPEED:
        if (hasFloat) {
            speeds_[0] = f;
        }
        break;
    case ANIM_BUSTABLE_WAIT_FOR_END:
        if (hasInt) {
            waitForEnd_[0] = i != 0;
        }
        break;
    case ANIM_BUSTABLE_SOUND:
        if (text && *text) {
            soundIds_[0] = SoundGetId(text);
        }
        break;
    case ANIM_BUSTABLE_SOUND_LOOP:
        if (hasInt) {
            soundLoops_[0] = i != 0;
        }
        break;
    case ANIM_BUSTABLE_HIT_EVENT: GameEventIdFromName(&hitEvents_[0], text); break;
    case ANIM_BUSTABLE_TRANSPARENT:
        if (hasInt) {
            SetTransparent(0, i != 0);
        }
        break;
    case ANIM_BUSTABLE_HERO_TARGETING:
        if (hasInt) {
            // heroTargeting_ remembers whether the subscription exists, so repeating the same
            // value neither subscribes twice nor unsubscribes for nothing.
            if (i && !heroTargeting_) {
                SubscribeGameEvent(this, HeroTargetingId());
            } else if (!i && heroTargeting_) {
                UnsubscribeGameEvent(this, HeroTargetingId());
            }
            heroTargeting_ = i != 0;
        }
        break;
    case ANIM_BUSTABLE_DESTROYED_EVENT: GameEventIdFromName(&destroyedEvent_, text); break;
    default: break;  // the unused words among them
    }
}

// slot is 1 or more. Tables for select, reselect, selected and finished settings have no entry for
// slot 0 and use slot - 1; the tables shared with slot 0 use slot itself. The packet is passed on
// because a clump is looked up among its attachments.
void AnimBustable::ApplySlotCommand(const CCommandPacket &packet, int slot, std::uint32_t entry,
                                    const CCommandEntry &e) {
    const char *text = e.GetString();
    std::int32_t i = 0;
    float f = 0.0f;
    const bool hasInt = e.GetInt32(&i);
    switch (entry) {
    case ANIM_BUSTABLE_SLOT_SELECT_EVENT: ResubscribeGameEventByName(this, &selectEvents_[slot - 1], text); break;
    case ANIM_BUSTABLE_SLOT_CLUMP:
        if (text && *text) {
            // The clump has to be set before the slot's animation: SetSlotAnimation builds its
            // controller on the clump present at that moment.
            SetSlotClump(packet, slot, text);
        }
        break;
    case ANIM_BUSTABLE_SLOT_ANIMATION:
        if (text && *text) {
            SetSlotAnimation(slot, text, 0, 0);
        }
        break;
    case ANIM_BUSTABLE_SLOT_LOOP:
        if (hasInt && HasAnimation(slot)) {
            controllers_[slot]->slots[0].loop = i != 0;
        }
        break;
    case ANIM_BUSTABLE_SLOT_SPEED:
        if (e.GetFloat(&f)) {
            speeds_[slot] = f;
        }
        break;
    case ANIM_BUSTABLE_SLOT_WAIT_FOR_END:
        if (hasInt) {
            waitForEnd_[slot] = i != 0;
        }
        break;
    case ANIM_BUSTABLE_SLOT_SOUND:
        if (text && *text) {
            soundIds_[slot] = SoundGetId(text);
        }
        break;
    case ANIM_BUSTABLE_SLOT_SOUND_LOOP:
        if (hasInt) {
            soundLoops_[slot] = i != 0;
        }
        break;
    case ANIM_BUSTABLE_SLOT_RESELECTABLE:
        if (hasInt) {
            reselectable_[slot - 1] = i != 0;
        }
        break;
    case ANIM_BUSTABLE_SLOT_SELECTED_EVENT: GameEventIdFromName(&selectedEvents_[slot - 1], text); break;
    case ANIM_BUSTABLE_SLOT_FINISHED_EVENT: GameEventIdFromName(&finishedEvents_[slot - 1], text); break;
    case ANIM_BUSTABLE_SLOT_HIT_EVENT: GameEventIdFromName(&hitEvents_[slot], text); break;
    case ANIM_BUSTABLE_SLOT_TRANSPARENT:
        if (hasInt) {
            SetTransparent(slot, i != 0);
        }
        break;
    default: break;
    }
}

void AnimBustable::SetSlotClump(const CCommandPacket &packet, int slot, const char *name) {
    RzClumpModel *old = clumps_[slot];
    const bool wasShown = old && shownSlot_ == slot;
    RzAffineMatrix matrix;
    // Read before the old clump is destroyed, since its frame and world are the only source for
    // the new clump's place. A slot that is not shown yields a null world.
    RzBspWorld *world = ClumpPlacement(wasShown ? old : nullptr, &matrix);
    // A controller built on the old clump cannot outlive it.
    if (controllers_[slot] && controllers_[slot]->clump == old && old) {
        delete controllers_[slot];
        controllers_[slot] = nullptr;
    }
    // The old proxies go with their clump; fresh ones are built below.
    delete proxies_[slot];
    proxies_[slot] = nullptr;
    DestroyClump(old);
    // The old clump is already gone, so a name that is not found leaves the slot empty.
    clumps_[slot] = CopyAttachedClumpByName(packet, name);
    RzClumpModel *clump = clumps_[slot];
    if (!clump) {
        if (wasShown) {
            // Nothing of this slot is left to show: slot 0 takes its place
            // in the world when it can.
            shownSlot_ = 0;
            // Slot 0 may be the very slot that was just emptied; clumps_[0] is then null and
            // nothing is inserted.
            if (clumps_[0] && world && !RzClumpModelOwningWorld(clumps_[0])) {
                RzBspWorldInsertClump(world, clumps_[0]);
            }
            if (active_) {
                ShowProxies(0);
            }
        }
        return;
    }
    // Placement works through the clump's frame, and ClumpPlacement would report the identity for
    // a clump without one.
    if (!RzClumpModelFrame(clump)) {
        if (RzFrame *frame = RzFrameNew()) {
            RzClumpModelSetFrame(clump, frame);
        }
    }
    LightBoxAttachClump(clump, &light_);
    proxies_[slot] = BuildProxies(clump, false);
    // A slot that is not shown stays out of the world, and its proxies stay off, until SelectSlot
    // picks it.
    if (wasShown) {
        // The re-sent clump of the shown slot is shown again where the old
        // one stood.
        ShowSlotAt(slot, world, &matrix);
        if (active_) {
            ShowProxies(slot);
        }
    }
}

// Expects a clump in the slot; both callers have checked. A clump already in a world is not
// inserted again, which is the case when the shown slot is selected once more.
void AnimBustable::ShowSlotAt(int slot, RzBspWorld *world, RzAffineMatrix *matrix) {
    RzClumpModel *clump = clumps_[slot];
    if (world && !RzClumpModelOwningWorld(clump)) {
        RzBspWorldInsertClump(world, clump);
    }
    LightBoxAttachClump(clump, &light_);
    if (ProxyClump *p = proxies_[slot]) {
        // Goes through the proxies when there are any, so that collision moves to the new place
        // too; the bounds are refreshed after the move because they depend on it.
        p->PlaceAt(matrix);
        p->UpdateBounds();
    } else if (RzClumpModelFrame(clump)) {
        SetFrameWorldMatrix(RzClumpModelFrame(clump), matrix);
    }
}

void AnimBustable::SetSlotAnimation(int slot, const char *name, int loop, int bind) {
    // A slot without a clump animates slot 0's. Slot 2 can therefore be just another animation of
    // the base model, with its own speed, sound and events.
    RzClumpModel *clump = clumps_[slot] ? clumps_[slot] : clumps_[0];
    delete controllers_[slot];
    controllers_[slot] = nullptr;
    AnimController *c = new (std::nothrow) AnimController();
    if (!c) {
        return;
    }
    // The controller is stored only once Init has succeeded. After a failure the slot has no
    // controller, HasAnimation answers false and the slot works as one without animation.
    if (!c->Init(1, clump)) {
        delete c;
        return;
    }
    c->LoadSlot(0, name, loop, bind);
    controllers_[slot] = c;
}

// The clump travels as the event's data, so a slot that has no clump yet ignores the setting; the
// clump command has to come first.
void AnimBustable::SetTransparent(int slot, bool on) {
    if (!clumps_[slot]) {
        return;
    }
    std::uint32_t id = 0;
    GameEventIdFromName(&id, on ? "AddClumpToTransList" : "RemoveClumpFromTransList");
    SendGameEvent(&id, clumps_[slot]);
}

// While inactive the object reacts to its activate event alone. The ids are tried in a fixed
// order, so when two settings name the same event the earlier test takes it.
void AnimBustable::OnGameEvent(const std::uint32_t *eventId, void *data) {
    if (!eventId || *eventId == 0) {
        return;
    }
    const std::uint32_t id = *eventId;
    if (id == runTick_) {
        if (active_) {
            Tick();
        }
    } else if (id == *HeroTargetingId()) {
        if (active_) {
            TestHeroAimingRay(proxies_[shownSlot_], static_cast<HeroTargetingRecord *>(data));
        }
    } else if (id == deactivateEvent_) {
        if (active_) {
            Deactivate();
        }
    } else if (id == storeEvent_) {
        if (active_) {
            // Kept for ApplyDamage, which switches the object off later; whoever sends the store
            // event must pass a CSwitchable as its data.
            attachedObject_ = static_cast<CSwitchable *>(data);
        }
    } else if (id == destroyEvent_) {
        if (active_) {
            // Adding the whole maximum fills the damage from any level: at 30 of 100 the sum 130
            // is capped to 100. An object that is not damageable ignores it.
            ApplyDamage(ProxyPosition(), maximumDamage_);
        }
    } else if (id == activateEvent_) {
        if (!active_) {
            Activate();
        }
    } else {
        for (int k = 1; k < ANIM_BUSTABLE_SLOTS; ++k) {
            if (id == selectEvents_[k - 1]) {
                if (active_) {
                    // A request made while inactive is dropped, not saved up. Of several requests
                    // between two ticks the last one wins.
                    pendingSlot_ = k;
                }
                break;
            }
        }
    }
}

// The hit event goes out before the damage is applied and does not depend on it, so an object that
// cannot be damaged still reports hits. It is picked by the selected slot, even if another slot's
// clump is shown.
ShotHit AnimBustable::TakeHit(const ShotHit &hit, const Vector3 *, const Vector3 *, int weaponType,
                              const BulletShooter *) {
    Vector3 point = hit.point;
    // Handed straight to this object rather than sent, so a level can name "BULLETHITME" as, say,
    // a select event and have it answer to hits on this object.
    OnGameEvent(BulletHitMeId(), &point);
    if (hitEvents_[selectedSlot_] != 0) {
        SendGameEventAt(&hitEvents_[selectedSlot_], &point, ToRzV3d(point));
    }
    ApplyDamage(hit.point, ReadWeaponObjectHitFalloff(weaponType, -1.0f));
    return hit;
}

ShotHit AnimBustable::AnswerBulletRay(const BulletMessage &ray, const ShotHit &nearest) {
    // The object's own shots pass through it, and the nearest hit so far is returned unchanged.
    if (ray.shooter == this) {
        return nearest;
    }
    return BreakableAnswerRay(this, proxies_[shownSlot_], ray, nearest,
                              {damage_, maximumDamage_, hitChanceUndamaged_, hitChanceAtMaximum_});
}

int AnimBustable::TestBulletMessage(BulletMessage *message) {
    if (!message || message->shooter == this) {
        return 0;
    }
    return BreakableTestBlast(this, proxies_[shownSlot_], message);
}

// Reset comes last and selects slot 0, so the slot shown before may give way to it. Activating
// thus also means undamaged.
void AnimBustable::Activate() {
    active_ = 1;
    ShowProxies(shownSlot_);
    SetClumpRenderCallback(clumps_[shownSlot_], nullptr);
    Reset();
}

void AnimBustable::Deactivate() {
    active_ = 0;
    if (proxies_[shownSlot_]) {
        proxies_[shownSlot_]->SetState(0);
    }
    DisableClumpRender(clumps_[shownSlot_]);
}

// This runs the whole of SelectSlot, so slot 0's animation and sound start over. If slot 0 has no
// clump, the one shown stays.
void AnimBustable::Reset() {
    selectedSlot_ = 0;
    damage_ = 0.0f;
    SelectSlot(0);
}

// Moves the shown slot alone; the others take over its place when they are selected. position_ is
// updated even when there is nothing to move, and the events sent by SendPositionEvent use it.
void AnimBustable::PlaceAt(const RzAffineMatrix *matrix) {
    RzAffineMatrix copy = *matrix;
    if (ProxyClump *p = proxies_[shownSlot_]) {
        p->PlaceAt(&copy);
        p->UpdateBounds();
    } else if (clumps_[shownSlot_] && RzClumpModelFrame(clumps_[shownSlot_])) {
        SetFrameWorldMatrix(RzClumpModelFrame(clumps_[shownSlot_]), &copy);
    }
    position_ = {matrix->pos.x, matrix->pos.y, matrix->pos.z};
}

void AnimBustable::SelectSlot(int n) {
    if (n < 0 || n >= ANIM_BUSTABLE_SLOTS) {
        return;
    }
    selectedSlot_ = n;
    if (soundHandle_ != -1) {
        SetSoundLooping(soundHandle_, 0);
        soundHandle_ = -1;
    }
    // Without a clump in slot n the shown clump and its proxies stay: selecting an empty slot 2
    // while slot 0 is shown leaves selectedSlot_ at 2 and shownSlot_ at 0.
    if (RzClumpModel *next = clumps_[n]) {
        RzClumpModel *shown = clumps_[shownSlot_];
        RzAffineMatrix matrix;
        // Has to come before the withdrawal below, after which the old clump would no longer name
        // a world for the new one to enter.
        RzBspWorld *world = ClumpPlacement(shown, &matrix);
        if (proxies_[shownSlot_]) {
            proxies_[shownSlot_]->SetState(0);
        }
        // Selecting the shown slot again must not take its clump out of the world.
        if (shown && world && shown != next) {
            RzBspWorldWithdrawClump(world, shown);
        }
        shownSlot_ = n;
        ShowSlotAt(n, world, &matrix);
        ShowProxies(n);
    }
    if (HasAnimation(n)) {
        AnimController *c = controllers_[n];
        c->PoseWithSlot(0);
        c->PlaySlot(0);
        c->SetTimeFraction(0.0f);
    }
    if (n >= 1) {
        SendPositionEvent(&selectedEvents_[n - 1]);
    }
    if (soundIds_[n] != -1) {
        // Asked for after the swap, so the sound starts where the newly shown proxies stand.
        const RzV3d at = ToRzV3d(ProxyPosition());
        soundHandle_ = PlaySoundByIdInCategory(soundIds_[n], &at, soundCategory_, 1.0f, soundLoops_[n]);
    }
}

// A waiting request is dealt with first, so a newly selected slot already advances in the same
// tick. Selecting the current slot again needs its reselectable flag, and the wait flag holds a
// switch back until the current animation is ending.
void AnimBustable::Tick() {
    const int s = selectedSlot_;
    const int p = pendingSlot_;
    if (p != 0 && !(p == s && !reselectable_[p - 1])) {
        if (!HasAnimation(s) || !waitForEnd_[s] || controllers_[s]->IsEnding()) {
            SelectSlot(p);
            pendingSlot_ = 0;
        }
    }
    const int now = selectedSlot_;
    AnimController *c = HasAnimation(now) ? controllers_[now] : nullptr;
    if (c) {
        // Comparing the state before and after Advance makes the finished event mark the moment
        // the end is reached. Slot 0 has no such event.
        const bool wasEnding = c->IsEndingChecked();
        c->TouchRoot();
        c->Advance(FrameTime * speeds_[now], nullptr, nullptr);
        if (!wasEnding && c->IsEndingChecked() && now >= 1) {
            SendPositionEvent(&finishedEvents_[now - 1]);
        }
    }
    if (soundHandle_ != -1) {
        if (!soundLoops_[now]) {
            soundHandle_ = -1;  // it plays out by itself
        } else if (!c || (c->IsEndingChecked() && !c->slots[0].loop)) {
            StopSound(soundHandle_);
            soundHandle_ = -1;
        } else {
            const RzV3d at = ToRzV3d(ProxyPosition());
            SetSoundPosition(soundHandle_, &at);
        }
    }
}

void AnimBustable::ApplyDamage(const Vector3 &point, float amount) {
    // Once the total is full further damage is refused, so the destroyed event is sent once until
    // Reset clears the total. A maximum of 0 means that no damage is ever taken.
    if (!damageable_ || !(damage_ < maximumDamage_)) {
        return;
    }
    damage_ += amount;
    if (damage_ > maximumDamage_) {
        // With a maximum of 100, damage 90 plus 25 gives 115 and is cut back to 100.
        damage_ = maximumDamage_;
    }
    if (damage_ >= maximumDamage_) {
        // With this flag off the object stays visible and solid at full damage, and just the event
        // below tells of it.
        if (destroyAtMaximum_) {
            if (proxies_[shownSlot_]) {
                proxies_[shownSlot_]->SetState(0);
            }
            DisableClumpRender(clumps_[shownSlot_]);
            UnsubscribeGameEvent(this, &runTick_);
        }
        if (destroyedEvent_ != 0) {
            AnimBustableDestroyedRecord record = {point, {0.0f, 1.0f, 0.0f}};
            if (!useHitPoint_) {
                RzClumpModel *shown = clumps_[shownSlot_];
                RzFrame *frame = shown ? RzClumpModelFrame(shown) : nullptr;
                if (frame) {
                    const RzV3d &own = RzFrameModellingMatrix(frame)->pos;
                    record.point = {own.x, own.y, own.z};
                } else {
                    record.point = position_;
                }
            }
            SendGameEventAt(&destroyedEvent_, &record, ToRzV3d(record.point));
        }
    }
    // Two thirds is enough: with a maximum of 90 the object is left alone at 59 and switched off
    // at 61. One large hit can pass this mark and the maximum together, and the destroyed event
    // then goes out first.
    if (attachedObject_ && damage_ >= maximumDamage_ * 0.6666667f) {
        // Switched off once; the object is then let go.
        attachedObject_->SwitchOff();
        attachedObject_ = nullptr;
    }
}
