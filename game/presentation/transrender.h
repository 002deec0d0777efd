// "transRender": draws its attached world back to front, with no clear, with
// its own render states and fog, into the camera its render message
// carries; then passes the camera on through its output message.
#ifndef TRANSRENDER_H
#define TRANSRENDER_H

#include <cstdint>

#include "commandhandler.h"
#include "eventhandler.h"
#include "messageref.h"
#include "worldrenderstates.h"

struct RzBspWorld;
struct RzCamera;

class transRender : public CEventHandler, public CCommandHandler {
public:
    // Takes the attached "rzID_WORLD" (sets its order to back to front);
    // without one it asks to be deleted at the end of the tick.
    explicit transRender(const CCommandPacket &packet);
    ~transRender() override;

    // "transRender" commands 0-17.
    void ApplyCommands(const CCommandPacket &packet) override;
    void OnMessage(const CMessage *message) override;
    // Draws the world into the camera. Nothing for a null camera, without a
    // world, or once the behaviour asked to be deleted.
    void Render(RzCamera *camera);
    void RenderWorld(RzCamera *camera);
    void ApplyWorldFlags();

    RzBspWorld *World() const { return world_; }
    const WorldRenderStates &States() const { return states_; }
    std::uint32_t WantedWorldFlags() const { return wantedFlags_; }
    std::int32_t FogType() const { return fogType_; }
    float FogDistance() const { return fogDistance_; }

private:
    void (transRender::*worldPass_)(RzCamera *camera);
    WorldRenderStates states_ = {1, 1, 1, 0, 1, 1};
    std::uint32_t loadedFlags_ = 0;
    std::uint32_t wantedFlags_ = 0;
    std::uint32_t appliedFlags_ = 0;
    std::int32_t fogType_ = 1;
    std::uint32_t fogColour_ = 0;
    float fogDensity_ = 0.0f;
    float fogDistance_ = 0.0f;
    RzBspWorld *world_ = nullptr;
    CMessageRef render_;
    CMessageRef output_;
};

#endif
