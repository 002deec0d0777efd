// Pins every row transition of the cover states as they stand: for each
// cover state on a scene that gives it a set of cover flags, each cover
// side, each hero row from 88 to 204 and each input (the stick, the
// buttons, how far the row has played), one update is made and its outcome
// written down: the next row, the time it starts at, the state and the
// cover messages sent. The outcomes of one group hash to the value in the
// table. Tidying the row tables must keep every hash; a change that means
// to alter a transition updates its group's hash.
//
// A failing group writes its outcomes to "covertransitions-<group>.txt" in
// the working directory, so that a run of the code before the change can be
// compared line by line (COVER_TRANSITIONS_TRACE=1 writes every group).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "covertestfixture.h"

namespace {

using probetest::SceneTriangle;

const std::int32_t kTransitionHeroId = 4058;
const int kFirstRow = 88;
const int kLastRow = 204;

using covertest::CoverFace;
using covertest::PillarScene;
const CoverPillar &kTall = covertest::kTallPillar;
const CoverPillar &kLow = covertest::kLowPillar;

enum SceneKind {
    WALL_CLOSED,   // a long wall, no end near
    WALL_LEFT,     // its left end open near the hero
    WALL_RIGHT,    // its right end open near the hero
    WALL_BOTH,     // a narrow wall, both ends open
    WALL_CORNER,   // a square corner to the right
    BLOCK_CLOSED,  // the same as low blocks
    BLOCK_LEFT,
    BLOCK_RIGHT,
    BLOCK_BOTH,
    BLOCK_CORNER,
    PILLAR_TALL,
    PILLAR_LOW,
};

std::vector<SceneTriangle> SceneOf(SceneKind kind) {
    switch (kind) {
    case WALL_CLOSED: return CoverFace(-20, 20, 20);
    case WALL_LEFT: return CoverFace(-4, 20, 20);
    case WALL_RIGHT: return CoverFace(-20, 4, 20);
    case WALL_BOTH: return CoverFace(-3.8f, 3.8f, 20);
    case WALL_CORNER: return CoverFace(-20, 0, 20, true);
    case BLOCK_CLOSED: return CoverFace(-20, 20, 11);
    case BLOCK_LEFT: return CoverFace(-4, 20, 11);
    case BLOCK_RIGHT: return CoverFace(-20, 4, 11);
    case BLOCK_BOTH: return CoverFace(-3.8f, 3.8f, 11);
    case BLOCK_CORNER: return CoverFace(-20, 0, 11, true);
    case PILLAR_TALL: return PillarScene(20);
    case PILLAR_LOW: return PillarScene(11);
    }
    return {};
}

struct Group {
    const char *name;
    std::int32_t state;
    SceneKind scene;
    float x;  // where the hero stands, 3 before the face
    std::int32_t side;
    std::int32_t rounds;
    std::uint64_t hash;
};

// clang-format off
const Group kGroups[] = {
    {"wall-closed-1",   HERO_STATE_WALL_COVER,      WALL_CLOSED,  0.0f,  1, 10, 0xbbb6bc07b4d1e6ba},
    {"wall-closed-2",   HERO_STATE_WALL_COVER,      WALL_CLOSED,  0.0f,  2, 10, 0x22072165332a963a},
    {"wall-left-1",     HERO_STATE_WALL_COVER,      WALL_LEFT,   -0.5f,  1, 10, 0x5d5214f271b3761c},
    {"wall-left-2",     HERO_STATE_WALL_COVER,      WALL_LEFT,   -0.5f,  2, 10, 0xe28c29a7de3b0fee},
    {"wall-right-1",    HERO_STATE_WALL_COVER,      WALL_RIGHT,   0.5f,  1, 10, 0xcb25a10d86b7c335},
    {"wall-right-2",    HERO_STATE_WALL_COVER,      WALL_RIGHT,   0.5f,  2, 10, 0xc6d20768f2b210f7},
    {"wall-both-1",     HERO_STATE_WALL_COVER,      WALL_BOTH,    0.0f,  1, 10, 0x212366cf9d6d835},
    {"wall-both-2",     HERO_STATE_WALL_COVER,      WALL_BOTH,    0.0f,  2, 10, 0xa3be4a2094e27cf5},
    {"wall-corner-2",   HERO_STATE_WALL_COVER,      WALL_CORNER, -3.0f,  2, 10, 0x71bbf1dbc4f4d08e},
    {"wall-reload",     HERO_STATE_WALL_COVER,      WALL_LEFT,   -0.5f,  1,  0, 0x16c7e81245331d9c},
    {"wallturn",        HERO_STATE_WALL_CORNER,     WALL_CORNER, -3.0f,  1, 10, 0x4cb2b4a4e1e517c8},
    {"crouch-closed-1", HERO_STATE_CROUCH_COVER,    BLOCK_CLOSED, 0.0f,  1, 10, 0x32b5c313872347db},
    {"crouch-closed-2", HERO_STATE_CROUCH_COVER,    BLOCK_CLOSED, 0.0f,  2, 10, 0x720b652db2edefa3},
    {"crouch-left-1",   HERO_STATE_CROUCH_COVER,    BLOCK_LEFT,  -0.5f,  1, 10, 0xa67474465516c747},
    {"crouch-left-2",   HERO_STATE_CROUCH_COVER,    BLOCK_LEFT,  -0.5f,  2, 10, 0x3082188f17f90f64},
    {"crouch-right-1",  HERO_STATE_CROUCH_COVER,    BLOCK_RIGHT,  0.5f,  1, 10, 0x474c2ce002823f63},
    {"crouch-right-2",  HERO_STATE_CROUCH_COVER,    BLOCK_RIGHT,  0.5f,  2, 10, 0xca963120168f8770},
    {"crouch-both-1",   HERO_STATE_CROUCH_COVER,    BLOCK_BOTH,   0.0f,  1, 10, 0xbf800312d24b1c07},
    {"crouch-both-2",   HERO_STATE_CROUCH_COVER,    BLOCK_BOTH,   0.0f,  2, 10, 0xa361afb1588fab43},
    {"crouch-corner-2", HERO_STATE_CROUCH_COVER,    BLOCK_CORNER,-3.0f,  2, 10, 0x447a153b0e7fe869},
    {"crouch-reload",   HERO_STATE_CROUCH_COVER,    BLOCK_RIGHT,  0.5f,  2,  0, 0xa53d044ab2608bb7},
    {"popout",          HERO_STATE_CROUCH_POP_OUT,  BLOCK_CLOSED, 0.0f,  1, 10, 0xda7ec4cd73ffef7f},
    {"popout-reload",   HERO_STATE_CROUCH_POP_OUT,  BLOCK_CLOSED, 0.0f,  1,  0, 0xd1ad8d800537a5bc},
    {"crouchturn",      HERO_STATE_CROUCH_CORNER,   BLOCK_CORNER,-3.0f,  1, 10, 0xf20dff197749c2c8},
    {"pillar-stand-1",  HERO_STATE_PILLAR_STAND,    PILLAR_TALL,  0.0f,  1, 10, 0xff5442c482380a99},
    {"pillar-stand-2",  HERO_STATE_PILLAR_STAND,    PILLAR_TALL,  0.0f,  2, 10, 0x73c2c99f81b966a5},
    {"pillar-stand-reload", HERO_STATE_PILLAR_STAND, PILLAR_TALL, 0.0f,  1,  0, 0x6db1754df2ffb644},
    {"pillar-crouch-1", HERO_STATE_PILLAR_CROUCH,   PILLAR_LOW,   0.0f,  1, 10, 0x1571651047572ebb},
    {"pillar-crouch-2", HERO_STATE_PILLAR_CROUCH,   PILLAR_LOW,   0.0f,  2, 10, 0xbbeb8d586f87b77f},
    {"pillar-crouch-reload", HERO_STATE_PILLAR_CROUCH, PILLAR_LOW, 0.0f, 2,  0, 0xd1c54e1794237c23},
};
// clang-format on

// The inputs of one update: the stick toward side 1, none, toward side 2
// or ahead; cover held alone, with the trigger, or with the grenade and use
// buttons; the row a third, past two thirds or all but played.
const float kSticks[][2] = {{0.0f, 0.0f}, {-1.0f, 0.0f}, {1.0f, 0.0f}, {0.0f, 1.0f}};
const std::uint16_t kButtons[] = {covertest::kCoverKey, covertest::kCoverKey | covertest::kFireKey,
                                  covertest::kCoverKey | covertest::kGrenadeKey | covertest::kUseKey};
const float kFractions[] = {0.3f, 0.7f, 0.99f};

// Records which of the hero's message rows go out, each row given an event
// of its own for the test.
class MessageRecorder : public CGameEventListener {
public:
    MessageRecorder() {
        for (int i = 0; i < kRows; ++i) {
            saved_[i] = HeroMessageIds[i];
            char name[40];
            std::snprintf(name, sizeof name, "CoverTransitionRow%d", i);
            SubscribeGameEventByName(this, &HeroMessageIds[i], name);
        }
    }
    ~MessageRecorder() {
        for (int i = 0; i < kRows; ++i) {
            UnsubscribeGameEvent(this, &HeroMessageIds[i]);
            HeroMessageIds[i] = saved_[i];
        }
    }
    void OnGameEvent(const std::uint32_t *eventId, void *) override {
        for (int i = 0; i < kRows; ++i) {
            if (HeroMessageIds[i] == *eventId) {
                sent += ' ';
                sent += std::to_string(i);
                return;
            }
        }
    }
    std::string sent;

private:
    static constexpr int kRows = 56;
    std::uint32_t saved_[kRows] = {};
};

std::uint64_t Fnv1a(const std::string &text) {
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (unsigned char c : text) {
        h = (h ^ c) * 0x100000001b3ull;
    }
    return h;
}

class CoverTransitionsTest : public covertest::CoverFixture {
protected:
    CoverTransitionsTest() : CoverFixture(kTransitionHeroId) {}

    // The hero as the group sets it, playing row at the fraction.
    void Place(hero &h, const Group &g, int row, float fraction) {
        h.state = h.prevState = g.state;
        h.PlaceInCover({g.x, 0.0f, 0.0f});
        h.knockVelocity = {0.0f, 0.0f, 0.0f};
        h.totalAccel = {0.0f, 0.0f, 0.0f};
        h.heading = h.cameraYaw = h.coverHeading = 0.0f;
        h.coverSide = g.side;
        h.coverSettleTime = 0.0f;
        h.stickReleased = 1;
        h.throwState = 0;
        h.grenadeType = 0;
        h.grenadeCount[0] = 2;
        h.weapon->SetRounds(g.rounds);
        h.pillar = g.scene == PILLAR_TALL ? &kTall : g.scene == PILLAR_LOW ? &kLow : nullptr;
        PlayNow(h, row, fraction);
    }

    std::string Run(const Group &g) {
        hero &h = Start(SceneOf(g.scene), g.rounds);
        MessageRecorder messages;
        std::string trace;
        char line[160];
        for (int row = kFirstRow; row <= kLastRow; ++row) {
            for (const auto &stick : kSticks) {
                for (std::uint16_t buttons : kButtons) {
                    for (float fraction : kFractions) {
                        Place(h, g, row, fraction);
                        messages.sent.clear();
                        Step(h, buttons, stick[0], stick[1]);
                        std::snprintf(line, sizeof line, "%d %+.0f%+.0f %04x %.2f -> %d %.2f state %d%s\n", row,
                                      stick[0], stick[1], buttons, fraction, HeroIncomingAnim(h.animController),
                                      std::round(HeroIncomingAnimTime(h.animController) * 100.0f) / 100.0f,
                                      h.state, messages.sent.c_str());
                        trace += line;
                    }
                }
            }
        }
        delete h_;
        h_ = nullptr;
        return trace;
    }
};

TEST_F(CoverTransitionsTest, EveryRowMovesOnAsPinned) {
    const bool writeAll = std::getenv("COVER_TRANSITIONS_TRACE") != nullptr;
    for (const Group &g : kGroups) {
        const std::string trace = Run(g);
        const std::uint64_t hash = Fnv1a(trace);
        EXPECT_EQ(hash, g.hash) << g.name << ": 0x" << std::hex << hash;
        if (writeAll || hash != g.hash) {
            const std::string path = std::string("covertransitions-") + g.name + ".txt";
            if (FILE *out = std::fopen(path.c_str(), "w")) {
                std::fputs(trace.c_str(), out);
                std::fclose(out);
            }
        }
    }
}

} // namespace
