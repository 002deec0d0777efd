// "hudinfo": a full picture that uncovers the screen and covers it again in
// an endless cycle: it fades away over the first second, waits, and fades
// back over the last second of its duration; once two seconds have passed a
// select button cuts the wait short.
#ifndef HUDINFO_H
#define HUDINFO_H

#include "hud.h"
#include "messageref.h"

struct RzNamedTexture;

enum HudInfoCommand : std::uint32_t {
    HUD_INFO_PICTURE = 0,   // texture name
    HUD_INFO_DURATION = 1,  // float seconds; shorter than the least is taken as the least
};

class HudInfo : public Hud {
public:
    // The shortest cycle: the two fades and the wait before the pad counts.
    static constexpr float kLeastDuration = 10.0f;

    explicit HudInfo(const CCommandPacket &packet);
    ~HudInfo() override;
    void ApplyCommands(const CCommandPacket &packet) override;
    void Render(RzCamera *camera) override;
    void OnGameEvent(const std::uint32_t *eventId, void *data) override;

    float Timer() const { return timer_; }
    float Duration() const { return duration_; }
    std::uint8_t PictureAlpha() const { return pictureAlpha_; }

private:
    void Tick();

    float timer_ = 0.0f;
    float duration_ = kLeastDuration;
    RzNamedTexture *picture_ = nullptr;
    std::uint8_t pictureAlpha_ = 0;
    CMessageRef padRef_;
};

CCommandHandler *HudInfoCreate(const CCommandPacket &packet);

#endif
