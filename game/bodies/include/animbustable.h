// "AnimBustable": a placed object with up to ten alternative models (slots)
// of which one is shown, with its collision proxies live. Each slot has its
// own animation, speed, sound and events; level events select slots, and a
// slot may ask that the switch waits for the end of the running animation.
// Bullets and blasts damage it as they damage a breakable; the slot shown
// never follows the damage on its own, the level answers the hit and
// destroyed events by selecting slots.
#ifndef ANIMBUSTABLE_H
#define ANIMBUSTABLE_H

#include <cstdint>

#include "commandhandler.h"
#include "eventhandler.h"
#include "gameeventlistener.h"
#include "renderextensions.h"
#include "shootabletarget.h"
#include "vector3.h"

class AnimController;
class CCommandEntry;
class CCommandPacket;
class CSwitchable;
class ProxyClump;
struct RzBspWorld;
struct RzClumpModel;

enum : int { ANIM_BUSTABLE_SLOTS = 10 };

// The "AnimBustable" section: commands 0 to 25 for the object and its slot
// 0, then a block of thirteen for each of slots 1 to 9, slot k's from
// ANIM_BUSTABLE_FIRST_SLOT_BLOCK + ANIM_BUSTABLE_SLOT_BLOCK × (k − 1) on,
// its entries in the order of the second group. Event commands carry the
// event's name, animation, sound and clump commands a name.
enum AnimBustableCommand : std::uint32_t {
    ANIM_BUSTABLE_ACTIVE = 0,  // non-zero activates, zero deactivates
    ANIM_BUSTABLE_ACTIVATE_EVENT = 1,
    ANIM_BUSTABLE_DEACTIVATE_EVENT = 2,
    ANIM_BUSTABLE_RESET = 3,  // non-zero: damage 0 and slot 0
    ANIM_BUSTABLE_STORE_EVENT = 4,  // its data is the object to switch off at two thirds of the maximum
    ANIM_BUSTABLE_DESTROY_EVENT = 5,
    ANIM_BUSTABLE_ANIMATION = 6,  // slot 0's, and so on to its hit event
    ANIM_BUSTABLE_LOOP = 7,
    ANIM_BUSTABLE_SPEED = 8,
    ANIM_BUSTABLE_WAIT_FOR_END = 9,
    ANIM_BUSTABLE_SOUND = 10,
    ANIM_BUSTABLE_SOUND_LOOP = 11,
    ANIM_BUSTABLE_HIT_EVENT = 12,
    ANIM_BUSTABLE_UNUSED_FLAG_1 = 13,  // accepted; nothing reads it
    ANIM_BUSTABLE_TRANSPARENT = 14,    // slot 0's clump drawn with the transparent objects or not
    ANIM_BUSTABLE_HERO_TARGETING = 15,  // non-zero: answers "iMsgHeroTargeting"
    ANIM_BUSTABLE_UNUSED_FLAG_2 = 17,   // accepted; nothing reads it
    ANIM_BUSTABLE_DAMAGEABLE = 18,
    ANIM_BUSTABLE_DESTROY_AT_MAXIMUM = 19,
    ANIM_BUSTABLE_MAXIMUM_DAMAGE = 20,
    ANIM_BUSTABLE_HIT_CHANCE_UNDAMAGED = 21,   // percent
    ANIM_BUSTABLE_HIT_CHANCE_AT_MAXIMUM = 22,  // percent
    ANIM_BUSTABLE_UNUSED_VALUE = 23,           // accepted; nothing reads it
    ANIM_BUSTABLE_USE_HIT_POINT = 24,  // the destroyed event carries the hit point, else the object's position
    ANIM_BUSTABLE_DESTROYED_EVENT = 25,
    ANIM_BUSTABLE_FIRST_SLOT_BLOCK = 26,
    ANIM_BUSTABLE_SLOT_BLOCK = 13,
    ANIM_BUSTABLE_LAST_COMMAND = 26 + 9 * 13 - 1,

    // Entries of a slot's block.
    ANIM_BUSTABLE_SLOT_SELECT_EVENT = 0,
    ANIM_BUSTABLE_SLOT_CLUMP = 1,  // the name of an attached clump
    ANIM_BUSTABLE_SLOT_ANIMATION = 2,
    ANIM_BUSTABLE_SLOT_LOOP = 3,
    ANIM_BUSTABLE_SLOT_SPEED = 4,
    ANIM_BUSTABLE_SLOT_WAIT_FOR_END = 5,  // the switch into another slot waits for the animation's end
    ANIM_BUSTABLE_SLOT_SOUND = 6,
    ANIM_BUSTABLE_SLOT_SOUND_LOOP = 7,
    ANIM_BUSTABLE_SLOT_RESELECTABLE = 8,  // selecting the slot while it is selected starts it again
    ANIM_BUSTABLE_SLOT_SELECTED_EVENT = 9,
    ANIM_BUSTABLE_SLOT_FINISHED_EVENT = 10,
    ANIM_BUSTABLE_SLOT_HIT_EVENT = 11,
    ANIM_BUSTABLE_SLOT_TRANSPARENT = 12,
};

// A private copy of the first "rzID_CLUMP" resource attached to the packet
// whose name is exactly name; null when none matches or memory ran out.
// Owned by the caller.
RzClumpModel *CopyAttachedClumpByName(const CCommandPacket &packet, const char *name);

class AnimBustable : public ShootableTarget, public CCommandHandler, public CEventHandler, public CGameEventListener {
public:
    // Slot 0 from the packet's attached resources (into MainWorld), its
    // proxies static and forwarding hits here; slot 0 selected and shown,
    // "RunTick" subscribed. Inactive until command 0 says otherwise.
    AnimBustable(const CCommandPacket &packet, int soundCategory);
    ~AnimBustable() override;

    // "CSystemCommands" 1 places it, 4 hides or shows the shown clump; then
    // the "AnimBustable" section.
    void ApplyCommands(const CCommandPacket &packet) override;
    void OnMessage(const CMessage *) override {}
    void OnGameEvent(const std::uint32_t *eventId, void *data) override;

    int GetTargetType() override { return 4; }
    // "BULLETHITME" to itself, the selected slot's hit event, then the
    // weapon's object damage, all at the hit's point; taken whether or not
    // the object is active. The hit stands as it came.
    ShotHit TakeHit(const ShotHit &hit, const Vector3 *origin, const Vector3 *velocity, int weaponType,
                    const BulletShooter *shooter) override;
    // Never its own bullets; otherwise as a breakable against the shown
    // slot's proxies.
    ShotHit AnswerBulletRay(const BulletMessage &ray, const ShotHit &nearest) override;
    int TestBulletMessage(BulletMessage *message) override;

    void Activate();
    void Deactivate();
    // Damage 0 and slot 0.
    void Reset();
    void PlaceAt(const RzAffineMatrix *matrix);
    // Selects slot n: its clump (when it has one) takes the place of the
    // shown one at the same matrix, its animation starts from the
    // beginning, its selected event and sound follow.
    void SelectSlot(int n);
    // Adds damage up to the maximum (when damageable); at the maximum the
    // object may switch off for good and sends its destroyed event; an
    // attached object is switched off at two thirds of the maximum.
    void ApplyDamage(const Vector3 &point, float amount);

    bool IsActive() const { return active_ != 0; }
    int GetShownSlot() const { return shownSlot_; }
    int GetSelectedSlot() const { return selectedSlot_; }
    int GetPendingSlot() const { return pendingSlot_; }
    float GetDamage() const { return damage_; }
    RzClumpModel *GetSlotClump(int n) const { return n >= 0 && n < ANIM_BUSTABLE_SLOTS ? clumps_[n] : nullptr; }
    ProxyClump *GetSlotProxies(int n) const { return n >= 0 && n < ANIM_BUSTABLE_SLOTS ? proxies_[n] : nullptr; }
    AnimController *GetSlotController(int n) const {
        return n >= 0 && n < ANIM_BUSTABLE_SLOTS ? controllers_[n] : nullptr;
    }
    int GetSoundHandle() const { return soundHandle_; }

private:
    void ApplyBaseCommand(const CCommandEntry &e);
    void ApplySlotCommand(const CCommandPacket &packet, int slot, std::uint32_t entry, const CCommandEntry &e);
    // Slot k's clump replaced by a copy of the named attached clump (or
    // none); a shown clump it replaces is swapped for the new one in place.
    void SetSlotClump(const CCommandPacket &packet, int slot, const char *name);
    // A new one-slot controller on the slot's clump (slot 0's without one).
    // Slot's clump into the world (when it is not in one), lit, and with its
    // proxies placed at the matrix.
    void ShowSlotAt(int slot, RzBspWorld *world, RzAffineMatrix *matrix);
    void SetSlotAnimation(int slot, const char *name, int loop, int bind);
    void SetTransparent(int slot, bool on);
    void Tick();
    // The proxy clump built for a clump, static and forwarding here; null
    // when memory ran out. forwardAlways: forward and make static even when
    // the build failed (slot 0).
    ProxyClump *BuildProxies(RzClumpModel *clump, bool forwardAlways);
    bool HasAnimation(int slot) const;
    // The shown proxy clump's position row, the position field without one.
    Vector3 ProxyPosition() const;
    void SendPositionEvent(const std::uint32_t *eventId);
    // Live only when it has proxies.
    void ShowProxies(int slot);

    CSwitchable *attachedObject_ = nullptr;
    Vector3 position_ = {0.0f, 0.0f, 0.0f};
    std::uint32_t storeEvent_ = 0;
    int shownSlot_ = 0;
    RzClumpModel *clumps_[ANIM_BUSTABLE_SLOTS] = {};
    ProxyClump *proxies_[ANIM_BUSTABLE_SLOTS] = {};
    CharacterLightRecord light_ = {1.0f, nullptr};
    float maximumDamage_ = 0.0f;
    float damage_ = 0.0f;
    float hitChanceUndamaged_ = 0.0f;
    float hitChanceAtMaximum_ = 0.0f;
    std::uint8_t active_ = 0;
    std::int32_t damageable_ = 0;
    std::int32_t destroyAtMaximum_ = 0;
    std::uint8_t reselectable_[ANIM_BUSTABLE_SLOTS - 1] = {};
    std::int32_t useHitPoint_ = 1;
    std::uint32_t destroyEvent_ = 0;
    std::uint32_t destroyedEvent_ = 0;
    std::uint32_t activateEvent_ = 0;
    std::uint32_t deactivateEvent_ = 0;
    std::uint32_t selectEvents_[ANIM_BUSTABLE_SLOTS - 1] = {};
    std::uint32_t hitEvents_[ANIM_BUSTABLE_SLOTS] = {};
    // −1: no sound held.
    int soundHandle_ = -1;
    int selectedSlot_ = 0;
    int pendingSlot_ = 0;
    float speeds_[ANIM_BUSTABLE_SLOTS] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    std::uint8_t waitForEnd_[ANIM_BUSTABLE_SLOTS] = {};
    AnimController *controllers_[ANIM_BUSTABLE_SLOTS] = {};
    int soundCategory_ = 1;
    int soundIds_[ANIM_BUSTABLE_SLOTS] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    int soundLoops_[ANIM_BUSTABLE_SLOTS] = {};
    std::uint32_t selectedEvents_[ANIM_BUSTABLE_SLOTS - 1] = {};
    std::uint32_t finishedEvents_[ANIM_BUSTABLE_SLOTS - 1] = {};
    std::uint32_t runTick_ = 0;
    bool heroTargeting_ = false;
};

#endif
