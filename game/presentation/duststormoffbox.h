// "CDustStormOffBox": a placed box that tracks the hero (or the main
// camera): stepping in sends "DustStormOff", stepping out "DustStormOn".
#ifndef DUSTSTORMOFFBOX_H
#define DUSTSTORMOFFBOX_H

#include <cstdint>

#include "commandhandler.h"
#include "eventhandler.h"
#include "gameeventlistener.h"
#include "plcore/bamatrix.h"

struct RzClumpModel;

// The commands of the "CDustStormOffBox" section.
enum DustStormOffBoxCommand : std::uint32_t {
    DUST_STORM_OFF_BOX_USE_CAMERA = 0,  // int: track the main camera, not the hero
};

class CDustStormOffBox : public CCommandHandler, public CEventHandler, public CGameEventListener {
public:
    // Clones the packet's clump; the current position starts as the hero's.
    explicit CDustStormOffBox(const CCommandPacket &packet);
    ~CDustStormOffBox() override;

    void ApplyCommands(const CCommandPacket &packet) override;
    void OnMessage(const CMessage *message) override;
    // "RunTick": tracks the position and sends on a crossing.
    void OnGameEvent(const std::uint32_t *eventId, void *data) override;

    // Box of half sizes 50 × (right.x, up.y, at.z) round the matrix position.
    void SetBoxFromMatrix(const RzAffineMatrix &matrix);
    // Moves the tracked point: "DustStormOff" on entering, "DustStormOn" on
    // leaving, nothing otherwise.
    void Track(const float position[3]);
    bool Contains(const float point[3]) const;

private:
    // The camera's or the hero's position; false (out unchanged) without
    // one.
    bool TrackedPosition(float out[3]) const;

    float maximum_[3] = {0, 0, 0};
    float minimum_[3] = {0, 0, 0};
    float previous_[3] = {0, 0, 0};
    float current_[3] = {0, 0, 0};
    std::uint32_t onId_ = 0;
    std::uint32_t offId_ = 0;
    std::uint32_t runTickId_ = 0;
    RzClumpModel *clump_ = nullptr;
    std::int32_t useCamera_ = 0;
};

#endif
