#include "lightglow.h"

#include <cmath>
#include <cstring>
#include <new>

#include "bacamera.h"
#include "baframe.h"
#include "commandpacketreader.h"
#include "entityclassregistration.h"
#include "frameloop.h"
#include "gameevents.h"
#include "vector3.h"

namespace {

CCommandHandler *CreateLightGlow(const CCommandPacket &packet) { return new (std::nothrow) LightGlow(packet); }

const CEntityClassRegistration registration("LightGlow", CreateLightGlow);

} // namespace

LightGlow::LightGlow(const CCommandPacket &) {
    RzAffineMatrixSetIdentity(&matrix_);
    GameEventIdFromName(&runTickId_, "RunTick");
    Subscribe(true);
    SubscribeGameEventByName(this, &efxOffId_, "iMsgScreenEfxRenderOff");
    SubscribeGameEventByName(this, &efxOnId_, "iMsgScreenEfxRenderOn");
}

LightGlow::~LightGlow() {
    Subscribe(false);
    UnsubscribeGameEvent(this, &efxOffId_);
    UnsubscribeGameEvent(this, &efxOnId_);
    UnsubscribeGameEvent(this, &enableId_);
    UnsubscribeGameEvent(this, &disableId_);
    UnsubscribeGameEvent(this, &positionId_);
    for (FlareElement &e : elements_) {
        FlareElementRelease(e);
    }
}

void LightGlow::Subscribe(bool on) {
    if (on && !ticking_) {
        SubscribeGameEvent(this, &runTickId_);
    } else if (!on && ticking_) {
        UnsubscribeGameEvent(this, &runTickId_);
    }
    ticking_ = on;
}

void LightGlow::ApplyCommands(const CCommandPacket &packet) {
    for (CCommandPacketReader r(packet, "CSystemCommands"); !r.AtEnd(); r.Next()) {
        const CCommandEntry &e = r.GetEntry();
        if (e.GetCommand() == 1 && e.GetDataSize() >= sizeof(RzAffineMatrix)) {
            float v[16];
            for (std::uint32_t i = 0; i < 16; ++i) {
                e.GetFloat(&v[i], i);
            }
            matrix_.right = {v[0], v[1], v[2]};
            matrix_.up = {v[4], v[5], v[6]};
            matrix_.at = {v[8], v[9], v[10]};
            matrix_.pos = {v[12], v[13], v[14]};
            position_[0] = v[12];
            position_[1] = v[13];
            position_[2] = v[14];
        }
    }
    for (CCommandPacketReader r(packet, "LightGlow"); !r.AtEnd(); r.Next()) {
        const CCommandEntry &e = r.GetEntry();
        const std::uint32_t command = e.GetCommand();
        std::int32_t i = 0;
        float f = 0;
        switch (command) {
        case 0:
            ResubscribeGameEventByName(this, &positionId_, e.GetString());
            break;
        case 1:
            ResubscribeGameEventByName(this, &enableId_, e.GetString());
            break;
        case 2:
            ResubscribeGameEventByName(this, &disableId_, e.GetString());
            break;
        case 3:
            if (e.GetInt32(&i)) Subscribe(i != 0);
            break;
        default:
            if (command >= 4 && command < 4 + 5 * LIGHT_GLOW_ELEMENTS) {
                FlareElement &element = elements_[(command - 4) / 5];
                switch ((command - 4) % 5) {
                case 0:
                    FlareElementSetTexture(element, e.GetString());
                    break;
                case 1:
                    if (e.GetFloat(&f)) element.size = f;
                    if (e.GetFloat(&f, 1)) element.size2 = f;
                    break;
                case 2:
                    if (e.GetInt32(&i)) element.colour = static_cast<std::uint32_t>(i) & 0xFFFFFF;
                    break;
                case 3:
                    if (e.GetInt32(&i)) element.rotate = i != 0;
                    break;
                default:
                    if (e.GetInt32(&i)) element.maxAlpha = i < 0 ? 0 : (i > 255 ? 255 : i);
                    break;
                }
            }
            break;
        }
    }
}

void LightGlow::OnMessage(const CMessage *) {}

void LightGlow::OnGameEvent(const std::uint32_t *eventId, void *data) {
    const std::uint32_t id = eventId ? *eventId : 0;
    if (!id) {
        return;
    }
    if (id == runTickId_) {
        Update();
    } else if (id == positionId_) {
        if (data) std::memcpy(position_, data, sizeof position_);
    } else if (id == enableId_) {
        Subscribe(true);
    } else if (id == disableId_) {
        Subscribe(false);
    } else if (id == efxOffId_) {
        drawing_ = 0;
    } else if (id == efxOnId_) {
        drawing_ = 1;
    }
}

float LightGlow::Facing(const RzAffineMatrix &camera, const float position[3]) {
    Vector3 dir = {camera.pos.x - position[0], camera.pos.y - position[1], camera.pos.z - position[2]};
    dir.Normalize();
    Vector3 a = {camera.at.x, camera.at.y, camera.at.z};
    a.Normalize();
    const float f = -a.Dot(dir);
    if (f < 0.0f) {
        return -1.0f;
    }
    const float k = (f - 0.87f) * 7.692308f;
    return k < 0.0f ? 0.0f : (k > 1.0f ? 1.0f : k);
}

void LightGlow::Update() {
    if (!drawing_) {
        return;
    }
    RzFrame *frame = MainCamera ? RzCameraFrame(MainCamera) : nullptr;
    if (!frame) {
        return;
    }
    facing_ = Facing(*RzFrameWorldMatrix(frame), position_);
}
