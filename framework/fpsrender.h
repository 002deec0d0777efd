// "FPSRender": draws a second world through the camera its render message
// carries, with its own render states, fog, clearing, optional back-to-front
// sorting of atomics and optional potentially-visible-set culling; then
// passes the camera on through its output message.
#ifndef FPSRENDER_H
#define FPSRENDER_H

#include <cstdint>

#include "bacamera.h"
#include "commandhandler.h"
#include "eventhandler.h"

struct RzBspSector;
struct RzBspWorld;
struct RzCamera;
struct RzDrawableAtomic;

class FPSRender : public CEventHandler, public CCommandHandler {
public:
    // The attached world, or a default world of its own (deleted with the
    // renderer; an attached world stays a resource).
    explicit FPSRender(const CCommandPacket &packet);
    ~FPSRender() override;
    // "FPSRender" commands 0-28 (see the source for each).
    void ApplyCommands(const CCommandPacket &packet) override;
    void OnMessage(const CMessage *message) override;

    // Draws the world through the camera (nothing for null).
    void Render(RzCamera *camera);
    void DrawWorld(RzCamera *camera);
    void DrawWorldPvs(RzCamera *camera);
    // Sector atomic routines: in list order, or farthest first.
    static void DrawSectorAtomics(RzBspSector *sector);
    static void DrawSectorAtomicsSorted(RzBspSector *sector);
    // Rebuilds the sector meshes when the wanted world flags differ from
    // the applied ones.
    void ApplyWorldFlags();

    RzBspWorld *World() const { return world_; }
    bool OwnsWorld() const { return ownsWorld_; }
    bool UsesPvs() const { return worldPass_ == &FPSRender::DrawWorldPvs; }
    bool DrawsSorted() const { return sectorAtomics_ == &FPSRender::DrawSectorAtomicsSorted; }
    float NearFactor() const { return nearFactor_; }
    float FarFactor() const { return farFactor_; }
    const RzRGBA &ClearColour() const { return clearColour_; }
    std::uint32_t ClearFlags() const { return clearFlags_; }
    std::int32_t CullMode() const { return cullMode_; }
    std::int32_t FogType() const { return fogType_; }
    std::uint32_t WantedWorldFlags() const { return wantedFlags_; }

private:
    void (FPSRender::*worldPass_)(RzCamera *camera);
    void (*sectorAtomics_)(RzBspSector *sector) = &FPSRender::DrawSectorAtomics;
    std::int32_t cullMode_ = 1;
    std::int32_t sourceBlend_ = 1;
    std::int32_t destinationBlend_ = 1;
    std::int32_t vertexAlpha_ = 0;
    std::int32_t depthWrite_ = 1;
    std::int32_t depthTest_ = 1;
    std::uint32_t loadedFlags_ = 0;
    std::uint32_t wantedFlags_ = 0;
    std::uint32_t appliedFlags_ = 0;
    std::int32_t fogType_ = 1;
    std::uint32_t fogColour_ = 0;
    float fogDensity_ = 0.0f;
    float fogDistance_ = 0.0f;
    RzRGBA clearColour_ = {0, 0, 0, 0};
    std::uint32_t clearFlags_ = 0;
    float nearFactor_ = 0.005f;
    float farFactor_ = 1.0f;
    RzBspWorld *world_ = nullptr;
    bool ownsWorld_ = false;
    CMessageRef render_;
    CMessageRef output_;
    std::int32_t drawSectors_ = 1;
    std::int32_t drawAtomics_ = 1;
    std::int32_t renderOrder_ = 1;
};

#endif
