#include "hero.h"

#include <new>

#include "commandpacket.h"
#include "commandpacketreader.h"
#include "entityclassregistration.h"
#include "gameevents.h"
#include "heroservices.h"
#include "message.h"
#include "messageref.h"
#include "padinput.h"
#include "simplecamera.h"
#include "systemcommands.h"
#include "visbox.h"

namespace {

CCommandHandler *CreateHero(const CCommandPacket &packet) { return new (std::nothrow) hero(packet); }

const CEntityClassRegistration registration("hero", CreateHero);

const float kChestHeight = 10.0f;
const float kHeadHeight = 15.0f;
const float kCameraBack = 30.0f;
const float kCameraUp = 15.0f;
// Where the position row starts among the words of the placement matrix.
const std::uint32_t kMatrixPositionWord = 12;

} // namespace

hero::hero() { Start(); }

hero::hero(const CCommandPacket &packet) {
    Start();
    ApplyCommands(packet);
}

hero::~hero() {
    UnsubscribeGameEvent(this, &runTickId_);
    UnsubscribeGameEvent(this, &pausedTickId_);
    if (Hero == this) {
        Hero = nullptr;
    }
}

void hero::Start() {
    Hero = this;
    camera_.viewAngle = 0.7853982f;
    Place({0.0f, 0.0f, 0.0f});
    GameEventIdFromName(&runTickId_, "RunTick");
    GameEventIdFromName(&pausedTickId_, "PausedTick");
    SubscribeGameEvent(this, &runTickId_);
    SubscribeGameEvent(this, &pausedTickId_);
}

void hero::ApplyCommands(const CCommandPacket &packet) {
    // The placement: the position row of the "CSystemCommands" matrix.
    for (CCommandPacketReader r(packet, "CSystemCommands"); !r.AtEnd(); r.Next()) {
        const CCommandEntry &e = r.GetEntry();
        Vector3 p = {0.0f, 0.0f, 0.0f};
        if (e.GetCommand() == SYSTEM_MATRIX && e.GetFloat(&p.x, kMatrixPositionWord) &&
            e.GetFloat(&p.y, kMatrixPositionWord + 1) && e.GetFloat(&p.z, kMatrixPositionWord + 2)) {
            Place(p);
            const RzV3d viewer = ToRzV3d(position_);
            VisBoxUpdateViewer(&viewer);
        }
    }
}

void hero::Place(const Vector3 &position) {
    position_ = position;
    aimPoints_[0] = position + Vector3{0.0f, kChestHeight, 0.0f};
    aimPoints_[1] = position + Vector3{0.0f, kHeadHeight, 0.0f};
    aimPoints_[2] = aimPoints_[0];
    aimPoints_[3] = aimPoints_[0];
    camera_.position = position + Vector3{0.0f, kCameraUp, -kCameraBack};
    camera_.target = aimPoints_[1];
    PublishHeroPosition(position_);
}

void hero::SetPosition(const Vector3 &position) { Place(position); }

void hero::OnGameEvent(const std::uint32_t *eventId, void *) {
    if (*eventId == runTickId_ || *eventId == pausedTickId_) {
        Tick();
    }
}

void hero::Tick() {
    PublishHeroPosition(position_);
    SendGameEvent(&Cameras().setupEventId, &camera_);
    const RzV3d chest = ToRzV3d(aimPoints_[0]);
    VisBoxUpdateViewer(&chest);
}

bool hero::AddHealth(float) { return pickupAnswer_; }
bool hero::AddItemCharge(float) { return pickupAnswer_; }
bool hero::AddWeaponOrAmmo(int, int) { return pickupAnswer_; }

void hero::RequestVibration(std::uint8_t, std::uint8_t, std::uint8_t strength, float) {
    CMessageRef vibration;
    vibration.Register("iMsgVibrationOn", nullptr);
    if (vibration.IsRegistered()) {
        const float level = static_cast<float>(strength) / 255.0f;
        PadVibration data = {3, {level, level}};
        BroadcastMessage(CMessage{vibration.GetEntry(), &data});
    }
    vibration.Unregister();
}
