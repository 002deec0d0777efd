// "hero": a placeholder for the player character until it exists. It sets
// the hero pointer, publishes its placement position and aim points every
// tick, sends its camera set-up as "SET_SIMPLECAMERA" each tick and reports
// its chest point to the visibility boxes. It never moves and refuses every
// pickup. Tests create one with the default constructor and place it.
#ifndef HERO_H
#define HERO_H

#include <cstdint>

#include "commandhandler.h"
#include "eventhandler.h"
#include "gameeventlistener.h"
#include "simplecamerasetup.h"
#include "vector3.h"

class hero : public CCommandHandler, public CEventHandler, public CGameEventListener {
public:
    // At the origin, camera 30 units behind and 15 above it looking at the
    // head; sets the hero pointer (a second hero takes it over) and
    // subscribes "RunTick" and "PausedTick".
    hero();
    // Placed by the packet's "CSystemCommands" matrix.
    explicit hero(const CCommandPacket &packet);
    // Clears the hero pointer when it points here.
    ~hero() override;

    void ApplyCommands(const CCommandPacket &packet) override;
    void OnMessage(const CMessage *) override {}
    void OnGameEvent(const std::uint32_t *eventId, void *data) override;

    // Publishes the position, the aim points and the camera set-up
    // ("SET_SIMPLECAMERA"), and reports the chest point to the visibility
    // boxes.
    void Tick();

    // Pickups: the placeholder refuses them all (false) unless a test set
    // SetPickupAnswer.
    bool AddHealth(float fraction);
    bool AddItemCharge(float fraction);
    bool AddWeaponOrAmmo(int weaponType, int count);
    // Sends "iMsgVibrationOn" to the pad: both motors at strength / 255 (the
    // pad times the rumble itself).
    void RequestVibration(std::uint8_t motorA, std::uint8_t motorB, std::uint8_t strength, float duration);

    // Test seam: places the hero (position, chest 10 and head 15 units above
    // it, camera behind) and publishes at once; sets what pickups answer.
    void SetPosition(const Vector3 &position);
    void SetPickupAnswer(bool answer) { pickupAnswer_ = answer; }

    const Vector3 &Position() const { return position_; }
    const Vector3 &TargetPoint(int index) const { return aimPoints_[index]; }
    const SimpleCameraSetup &CameraSetup() const { return camera_; }
    SimpleCameraSetup &CameraSetup() { return camera_; }

    std::int32_t movementEnabled = 1;
    float heading = 0.0f;
    std::int32_t sniperScope = 0;

private:
    void Start();
    void Place(const Vector3 &position);

    Vector3 position_ = {0.0f, 0.0f, 0.0f};
    Vector3 aimPoints_[4] = {};
    SimpleCameraSetup camera_ = {};
    bool pickupAnswer_ = false;
    std::uint32_t runTickId_ = 0;
    std::uint32_t pausedTickId_ = 0;
};

#endif
