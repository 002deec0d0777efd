// "CLightBox": an axis-aligned region of the level with a list of level
// lights. While an object whose clump has a light record is drawn inside
// it, the box switches its lights on for that object, dimmed with distance
// for lights whose falloff word is 1.
#ifndef CLIGHTBOX_H
#define CLIGHTBOX_H

#include <cstdint>

#include "commandhandler.h"
#include "eventhandler.h"
#include "gameeventlistener.h"

class CFXBaseLight;
struct RzClumpModel;

// The data of "LightBoxMsgOn" and "LightBoxMsgOff": the position tested and
// the box that took it (null at start).
struct LightBoxWalk {
    const float *position;
    class CLightBox *box;
};

// The commands of the "CLightBox" section.
enum LightBoxCommand : std::uint32_t {
    LIGHT_BOX_LIGHTS = 0,     // text: the names of its lights
    LIGHT_BOX_EXCLUSIVE = 1,  // int
};

class CLightBox : public CCommandHandler, public CEventHandler, public CGameEventListener {
public:
    explicit CLightBox(const CCommandPacket &packet);
    // Frees the list, unsubscribes the four events and destroys the clump.
    ~CLightBox() override;

    // "CSystemCommands" 1 sets the bounds from the clump frame's matrix;
    // "CLightBox" 0 the lights (names), 1 the exclusive flag.
    void ApplyCommands(const CCommandPacket &packet) override;
    void OnMessage(const CMessage *message) override;
    // "LightBoxMsgOn"/"LightBoxMsgOff" with a LightBoxWalk, "LightBoxOffAll",
    // "LightBoxOnAll".
    void OnGameEvent(const std::uint32_t *eventId, void *data) override;

    // Lists the light effects subscribed to each named game event (names
    // split at ";", "\n", "\f", "," and " ") whose light has the on bit.
    // Only listeners that are light effects count. Null or empty text
    // changes nothing; no light found empties the list.
    void SetLights(const char *text);
    // Inside the bounds (every face inclusive)?
    bool ContainsPoint(const float *position) const;
    // 0 when the walk must stop (an exclusive box already lit), else 1.
    int OnWalkOn(LightBoxWalk *walk);
    int OnWalkOff(LightBoxWalk *walk);
    // Switches every listed light on (brightness from its falloff and the
    // distance to position) or off.
    void SwitchLights(bool on, const float *position);
    // Bounds from a matrix: centre its position, half extents 50 × (right.x,
    // up.y, at.z), ordered per axis.
    void SetBoundsFromMatrix(const float *right, const float *up, const float *at, const float *pos);

    // The box that is this game-event listener, or null for any other.
    static CLightBox *FromListener(CGameEventListener *listener);

    int LightCount() const { return lightCount_; }
    CFXBaseLight *Light(int index) const { return lights_[index]; }
    std::int32_t Exclusive() const { return exclusive_; }
    const float *Max() const { return max_; }
    const float *Min() const { return min_; }

private:
    int lightCount_ = 0;
    CFXBaseLight **lights_ = nullptr;
    float max_[3] = {0.0f, 0.0f, 0.0f};
    float min_[3] = {0.0f, 0.0f, 0.0f};
    RzClumpModel *clump_ = nullptr;
    std::uint32_t msgOnId_ = 0;
    std::uint32_t msgOffId_ = 0;
    std::uint32_t offAllId_ = 0;
    std::uint32_t onAllId_ = 0;
    std::int32_t exclusive_ = 0;
};

#endif
