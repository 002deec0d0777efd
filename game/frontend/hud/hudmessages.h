// The HUD's text widgets. "HudPickup": one-line notices of pickups rising
// from the bottom line, three at most on screen, and fade
// after four seconds. "HudActionMessage": prompts with button glyphs, each
// shown while its game event keeps arriving. "HudTitle": the level's title,
// right-aligned, fading in, holding and fading out. "HudCredits": a credits
// text scrolling up the screen that leaves the level when it has passed or
// a button is pressed.
#ifndef HUDMESSAGES_H
#define HUDMESSAGES_H

#include "hud.h"
#include "hudfont.h"

struct RzNamedTexture;

class HudPickup : public Hud {
public:
    static constexpr int kEntries = 16;
    static constexpr int kTextSize = 40;

    explicit HudPickup(const CCommandPacket &packet);
    ~HudPickup() override;
    void Render(RzCamera *camera) override;
    void OnGameEvent(const std::uint32_t *eventId, void *data) override;

    // The notices the next draw shows, newest first (three at most); the
    // count.
    int ShownTexts(const char *texts[3]) const;

private:
    struct Entry {
        char text[kTextSize];
        float timeLeft;
        float alpha;
    };
    void Add(const char *text);
    void Tick();

    HudFont font_;
    Entry entries_[kEntries] = {};
    int oldest_ = 0;
    int free_ = 0;
    int shownEnd_ = 0;
    int scrollCount_ = 0;
    float scrollTimer_ = 0.0f;
    std::uint32_t pickupEventId_ = 0;
};

class HudActionMessage : public Hud {
public:
    explicit HudActionMessage(const CCommandPacket &packet);
    ~HudActionMessage() override;
    void ApplyCommands(const CCommandPacket &packet) override;
    void Render(RzCamera *camera) override;
    void OnGameEvent(const std::uint32_t *eventId, void *data) override;

    int PromptCount() const { return promptCount_; }
    bool IsActive(int prompt) const { return prompts_[prompt].active != 0; }
    const char *PromptText(int prompt) const { return prompts_[prompt].text; }
    float Pulse() const { return pulse_; }

private:
    struct Prompt {
        std::uint32_t eventId;
        char *text;
        std::int32_t active;
        float timer;
    };
    void ReadPrompts(const char *text);
    void DropPrompts();

    HudFont font_;
    RzNamedTexture *buttons_ = nullptr;
    Prompt *prompts_ = nullptr;
    int promptCount_ = 0;
    float pulse_ = 1.0f;
    std::uint32_t deadEventId_ = 0;
    std::int32_t word_ = 0;
};

class HudTitle : public Hud {
public:
    static constexpr int kLevels = 7;
    static constexpr std::int32_t kNoLevel = 7;

    explicit HudTitle(const CCommandPacket &packet);
    ~HudTitle() override;
    void ApplyCommands(const CCommandPacket &packet) override;
    void Render(RzCamera *camera) override;
    void OnGameEvent(const std::uint32_t *eventId, void *data) override;

    std::uint8_t Alpha() const { return alpha_; }
    bool IsShowing() const { return showing_ != 0; }
    const char *Title(int level) const { return titles_[level]; }

private:
    void Hide();

    HudFont font_;
    std::uint32_t showEventId_ = 0;
    float fadeIn_ = 0.0f;
    float hold_ = 0.0f;
    float fadeOut_ = 0.0f;
    float timer_ = 0.0f;
    std::int32_t showing_ = 0;
    std::int32_t level_ = kNoLevel;
    char *titles_[kLevels] = {};
};

// Where HudTitle asks which level runs (the level manager's by default);
// tests put their own here.
extern std::int32_t (*HudTitleCurrentLevel)();

class HudCredits : public Hud {
public:
    explicit HudCredits(const CCommandPacket &packet);
    ~HudCredits() override;
    void ApplyCommands(const CCommandPacket &packet) override;
    void Render(RzCamera *camera) override;
    void OnGameEvent(const std::uint32_t *eventId, void *data) override;

    float ScrollPosition() const { return scroll_; }
    bool IsStarted() const { return started_ != 0; }
    // Whether it asked for the next level (or the title level) already.
    bool HasLeft() const { return left_ != 0; }

private:
    void Tick();

    HudFont font_;
    RzNamedTexture *bar_ = nullptr;
    char *text_ = nullptr;
    float scroll_ = -240.0f;
    std::int32_t started_ = 0;
    std::int32_t drawn_ = 0;
    std::uint16_t previousButtons_ = 0;
    std::int32_t releaseCount_ = 0;
    CMessageRef padRef_;
    std::int32_t returnToTitle_ = 0;
    std::uint32_t pausedTickId_ = 0;
    std::int32_t left_ = 0;
};

CCommandHandler *HudPickupCreate(const CCommandPacket &packet);
CCommandHandler *HudActionMessageCreate(const CCommandPacket &packet);
CCommandHandler *HudTitleCreate(const CCommandPacket &packet);
CCommandHandler *HudCreditsCreate(const CCommandPacket &packet);

#endif
