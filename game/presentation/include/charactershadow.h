// One character's shadow: listens to "rendershadow" and, each frame, picks
// its form from the character's depth, the light that casts it and the box
// of the world that receives it. Holds one reference of the shared blob
// texture "shadow_small" for its whole life.
#ifndef CHARACTERSHADOW_H
#define CHARACTERSHADOW_H

#include <cstdint>

#include "gameeventlistener.h"

struct RzAffineMatrix;
struct RzCamera;
struct RzClumpModel;

class CharacterShadow : public CGameEventListener {
public:
    // character = clump, half extent size, no second clump, no top matrix,
    // kind 1; subscribes to "rendershadow" and takes its texture reference.
    CharacterShadow(RzClumpModel *clump, float size);
    // Unsubscribes and drops its texture reference.
    virtual ~CharacterShadow();
    CharacterShadow(const CharacterShadow &) = delete;
    CharacterShadow &operator=(const CharacterShadow &) = delete;

    // "rendershadow": Render with data as the scene camera.
    void OnGameEvent(const std::uint32_t *eventId, void *data) override;
    // The frame's shadow seen from camera. Returns the form used
    // (SHADOW_FORM_NONE when nothing is drawn: shadows off, shared
    // resources missing, no clump, too far, no light, out of view).
    int Render(RzCamera *camera);

    void SetSecondClump(RzClumpModel *clump) { secondClump_ = clump; }
    void SetTopMatrix(const RzAffineMatrix *top) { top_ = top; }
    RzClumpModel *GetSecondClump() const { return secondClump_; }
    const RzAffineMatrix *GetTopMatrix() const { return top_; }
    void SetKind(std::int32_t kind) { kind_ = kind; }
    // The mode word (ShadowMode of shadowsystem.h): standing at
    // construction; the owner says when its body falls and lies still, or
    // switches the shadow off.
    void SetMode(std::int32_t mode) { mode_ = mode; }
    std::int32_t GetMode() const { return mode_; }
    float GetSize() const { return size_; }
    std::int32_t GetKind() const { return kind_; }
    // The brightness the last Render chose (0 before one chose a light).
    float GetBrightness() const { return brightness_; }

private:
    float size_;
    RzClumpModel *clump_;
    RzClumpModel *secondClump_ = nullptr;
    const RzAffineMatrix *top_ = nullptr;
    std::int32_t kind_ = 1;
    std::int32_t mode_ = 1;  // SHADOW_MODE_STANDING
    std::uint32_t renderShadow_ = 0;
    bool holdsTexture_ = false;
    float brightness_ = 0.0f;
};

#endif
