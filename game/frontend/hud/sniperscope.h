// "CSniperScope": the sniper-scope overlay. One of four models that the
// level data names is drawn in front of the picture by a parallel camera
// looking at the origin, chosen by the hero ("iMsgSetScopeIndex"); a hit
// while scoped ("SniperScopePainEfx") adds a half-transparent red quad over
// the screen for one frame. Shown and hidden by the level's messages or
// events; drawn on "render", outside the HUD pass.
#ifndef SNIPERSCOPE_H
#define SNIPERSCOPE_H

#include "badevice.h"
#include "hud.h"

struct RzClumpModel;

enum SniperScopeCommand : std::uint32_t {
    SNIPER_SCOPE_MODEL_0 = 0,  // commands 0-3: the models' resource names
};

class CSniperScope : public Hud {
public:
    static constexpr std::int32_t kModels = 4;

    explicit CSniperScope(const CCommandPacket &packet);
    ~CSniperScope() override;
    void ApplyCommands(const CCommandPacket &packet) override;
    // The scope is not drawn in the HUD pass.
    void Render(RzCamera *) override {}
    void OnMessage(const CMessage *message) override;
    void OnGameEvent(const std::uint32_t *eventId, void *data) override;

    // Draws the selected model (with the pain flash first when one is due)
    // through the camera, whose frame, view window and projection are put
    // back afterwards. Nothing while hidden or without that model.
    void Draw(RzCamera *camera);

    std::int32_t ScopeIndex() const { return scopeIndex_; }
    bool PainPending() const { return painFlag_ != 0; }
    RzClumpModel *Model(std::int32_t index) const { return models_[index]; }
    const RzIm2DVertex *PainVertices() const { return painVertices_; }

private:
    void DrawPainOverlay();

    RzClumpModel *models_[kModels] = {};
    std::uint32_t painEventId_ = 0;
    std::uint32_t scopeIndexEventId_ = 0;
    std::int32_t painFlag_ = 0;
    std::int32_t scopeIndex_ = 0;
    RzIm2DVertex painVertices_[4] = {};
};

CCommandHandler *CSniperScopeCreate(const CCommandPacket &packet);

#endif
