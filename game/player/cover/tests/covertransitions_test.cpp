// The cover states' row tables, line by line: each case puts the hero in a
// cover state on a small scene, playing one row at some fraction, gives one
// update of stick and buttons, and checks the row that plays next, the
// fraction it starts at (a reverse starts at one less the played fraction, a
// carry at the played fraction) and an event the line sends. The case's
// text is the line of the table it checks, so a failure names the row and
// the rule.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "covertestfixture.h"
#include "heroservices.h"

namespace {

using probetest::SceneTriangle;

// The level id goes through the test's constructor to CoverFixture, which reads this sample hero
// anew on each Start. The cases therefore share one hero and differ in scene, placement, row and
// input.
const std::int32_t kTransitionHeroId = 4058;

// Each kind fixes the geometry alone; whether an end counts as near also depends on the x in the
// Spot. WALL_LEFT ends at x -4, so a hero at x -0.5 has it 3.5 away, while at x 10 it would be 14
// away. A new kind needs its own case in SceneOf, and a new pillar kind also needs a record chosen
// in Place.
enum SceneKind {
    WALL_CLOSED,   // a long wall, no end near
    WALL_LEFT,     // its left end open near the hero
    WALL_BOTH,     // a narrow wall, both ends open
    WALL_CORNER,   // a square corner to the right
    // A block differs from the wall of the same shape in its height alone: 11 instead of 20. The
    // face stays at z 3 and the ends stay at the same x.
    BLOCK_CLOSED,  // the same as low blocks
    BLOCK_LEFT,
    BLOCK_CORNER,
    // Place reads the two pillar kinds as well, to give the hero the record that goes with the
    // geometry. The other kinds leave the hero with no pillar.
    PILLAR_TALL,
    PILLAR_LOW,
};

// Turns a kind into triangles for Start, which makes them the collision world. For walls and
// blocks the numbers are the face's left x, right x and height; the face is 3 ahead of the origin,
// so a hero at z 0 looks straight at it along +z.
std::vector<SceneTriangle> SceneOf(SceneKind kind) {
    using covertest::CoverFace;
    // The switch has no default, so a compiler that warns about unhandled enumerators can point
    // here when a kind is added.
    switch (kind) {
    case WALL_CLOSED: return CoverFace(-20, 20, 20);
    // With the hero at x -0.5 the left end is 3.5 away and the right end 20.5 away, so the two
    // sides give different answers about an open end. Moving either number changes which end is in
    // reach.
    case WALL_LEFT: return CoverFace(-4, 20, 20);
    // At x 0 the hero has an end 3.8 away on either hand. The symmetry lets the side 1 and side 2
    // cases share one scene.
    case WALL_BOTH: return CoverFace(-3.8f, 3.8f, 20);
    // The face ends at x 0, where a second face runs back from z 3 to z 20. The corner spots stand
    // at x -3, so the edge is 3 to the hero's right.
    case WALL_CORNER: return CoverFace(-20, 0, 20, true);
    case BLOCK_CLOSED: return CoverFace(-20, 20, 11);
    case BLOCK_LEFT: return CoverFace(-4, 20, 11);
    case BLOCK_CORNER: return CoverFace(-20, 0, 11, true);
    // The pillar covers x -2 to 2 and z 6 to 10, so its near face is 6 ahead of a hero placed at z
    // 0, not 3 as with the walls and blocks.
    case PILLAR_TALL: return covertest::PillarScene(20);
    case PILLAR_LOW: return covertest::PillarScene(11);
    }
    // Reached only by a value outside the enumerators. It gives an empty scene, without even the
    // floor that the builders add first.
    return {};
}

// Where the hero is: the state, the scene, x along the face (3 before it),
// the cover side and the rounds in the clip (0: a reload is needed).
struct Spot {
    // Place writes this to both the current and the previous state. It also selects which table is
    // under test: the same row can have different rules by state, as row 89 does in wall cover and
    // in crouch cover.
    std::int32_t state;
    SceneKind scene;
    // Place passes this x with y and z at 0. On a face from -4 to 20, x -0.5 leaves 3.5 to the
    // left end.
    float x;
    // Side 1 goes with the left-hand rows and side 2 with their right-hand partners, such as 95
    // and 107. The partners do not always follow the same rule: firing starts 99 from its
    // beginning but carries the played fraction into 111.
    std::int32_t side;
    // Used twice: Start loads the new rifle with it, and Place sets it again before each case,
    // since a reused hero may have fired in the case before.
    std::int32_t rounds;
    bool operator==(const Spot &o) const {
        // The exact comparison of x is sound because the cases copy their spots from the named
        // constants, so equal setups hold identical floats. A field added to Spot must be added
        // here too, or a case could run on a hero and scene set up for another spot.
        return state == o.state && scene == o.scene && x == o.x && side == o.side && rounds == o.rounds;
    }
};

// Wall cover: no end open (F 0), the left end open (F 1, cL 1), both open (F 3).
const Spot kWall1 = {HERO_STATE_WALL_COVER, WALL_CLOSED, 0.0f, 1, 10};
// Differs from kWall1 in the side alone, which is enough to make the two spots unequal and start a
// fresh hero between them.
const Spot kWall2 = {HERO_STATE_WALL_COVER, WALL_CLOSED, 0.0f, 2, 10};
const Spot kWallLeft1 = {HERO_STATE_WALL_COVER, WALL_LEFT, -0.5f, 1, 10};
// The open end lies on side 1 while the hero is on side 2. This spot checks that firing toward an
// end on the other side starts nothing: row 89 stays and keeps its fraction.
const Spot kWallLeft2 = {HERO_STATE_WALL_COVER, WALL_LEFT, -0.5f, 2, 10};
// Same place as kWallLeft1 with an empty clip. The reload rules need it, and so does the reload
// row itself, which should be met with the rounds still missing.
const Spot kWallLeftEmpty = {HERO_STATE_WALL_COVER, WALL_LEFT, -0.5f, 1, 0};
// Equal distances to both ends make this the spot for rows that lean out from the middle of the
// wall, such as 94 to 100, and for the rules marked F = 3.
const Spot kWallBoth1 = {HERO_STATE_WALL_COVER, WALL_BOTH, 0.0f, 1, 10};
const Spot kWallBoth2 = {HERO_STATE_WALL_COVER, WALL_BOTH, 0.0f, 2, 10};
// The state is already the corner turn, so these cases check the rows played during a turn, not
// the decision to begin one.
const Spot kWallTurn = {HERO_STATE_WALL_CORNER, WALL_CORNER, -3.0f, 1, 10};
// Crouch cover behind low blocks (the top is open to fire over).
const Spot kCrouch1 = {HERO_STATE_CROUCH_COVER, BLOCK_CLOSED, 0.0f, 1, 10};
// The crouch partner of kWall2, used for right-hand rows such as 178 and for the standing rows
// that side 2 leaves in its own way: row 89 goes to 132 here and to 115 at side 1.
const Spot kCrouch2 = {HERO_STATE_CROUCH_COVER, BLOCK_CLOSED, 0.0f, 2, 10};
// The block ends 3.5 to the hero's left, so firing leans round the end with 159. Behind the closed
// block of kCrouch1 the same input goes over the top with 162.
const Spot kCrouchLeft1 = {HERO_STATE_CROUCH_COVER, BLOCK_LEFT, -0.5f, 1, 10};
const Spot kCrouchEmpty = {HERO_STATE_CROUCH_COVER, BLOCK_CLOSED, 0.0f, 1, 0};
// Scene, place and side match kCrouch1; the state is what sends the update to the pop-out rules.
// The cases with this spot push the stick ahead, which keeps the aim-out condition in play.
const Spot kPopOut = {HERO_STATE_CROUCH_POP_OUT, BLOCK_CLOSED, 0.0f, 1, 10};
// The crouch form of kWallTurn: the same x, 3 short of the corner, with the faces 11 high.
const Spot kCrouchTurn = {HERO_STATE_CROUCH_CORNER, BLOCK_CORNER, -3.0f, 1, 10};
// Pillar cover, standing behind a tall pillar and crouching behind a low one.
const Spot kPillarStand1 = {HERO_STATE_PILLAR_STAND, PILLAR_TALL, 0.0f, 1, 10};
const Spot kPillarStandEmpty = {HERO_STATE_PILLAR_STAND, PILLAR_TALL, 0.0f, 1, 0};
// The low scene also makes Place lend the low pillar record, so the probes' geometry and the
// record describe the same pillar. Changing the scene here changes both.
const Spot kPillarCrouch1 = {HERO_STATE_PILLAR_CROUCH, PILLAR_LOW, 0.0f, 1, 10};
const Spot kPillarCrouch2 = {HERO_STATE_PILLAR_CROUCH, PILLAR_LOW, 0.0f, 2, 10};

// The move stick: none, toward side 1, toward side 2, straight ahead.
enum Stick { S0, S1, S2, AHEAD };
// Cover held alone, with the trigger, or with the grenade and use buttons.
enum Keys { COVER, FIRE, GRENADE };

// Also the expected start after a plain "play" rule, as opposed to a reverse or a carry, which
// take their start from the fraction already played.
const float kStart = 0.0f;  // a row played from its start
// Negative, so it cannot be mistaken for a real fraction, which runs from 0 to 1. It suits rows
// that loop or go on playing, where the rule says nothing about the position.
const float kAny = -1.0f;   // the start is not checked

// The table fills these fields by position, so reordering them silently changes the meaning of
// entries whose types still convert. One entry reads: at this spot, with this row played to p, one
// update with stick and keys must lead to next at from, and send event if one is named.
struct Case {
    // Goes into the failure trace, so it should state the one condition the case isolates. The
    // test does not parse it.
    const char *rule;
    Spot spot;
    int row;
    Stick stick;
    Keys keys;
    // Chosen to fall clearly on one side of the rule's threshold: 0.3 is before half way, 0.7 past
    // half, 0.85 past 0.8 but not yet ending, and 0.99 close enough to the end for a single update
    // to count as ending.
    float p;      // how far the row has played
    // Where next equals row, the check alone cannot tell a row that went on from one that was
    // restarted; the from field does that. Row 88 met while crouching expects 88 again at 0.3, so
    // a restart at 0 would fail.
    int next;     // the row playing after the update (the row itself: nothing started)
    // For a row played to 0.3, a reverse expects 1 - 0.3 = 0.7, a carry expects 0.3 and a plain
    // start expects 0. The three lie far enough apart for the tolerance of 0.05 to tell them from
    // each other.
    float from;   // the fraction it starts at
    // Must match the text in HeroMessageNames exactly. Null means that events are not checked, not
    // that none may be sent, and other events beside the named one are accepted.
    const char *event;  // an event the update sends, or null
};

// clang-format off
const Case kCases[] = {
    // Wall centre idle.
    {"89 S1, F != 3: play 115 (to the left end)", kWall1, HERO_ANIM_PC_WALL_IDLE, S1, COVER, 0.3f, HERO_ANIM_PC_WALL_IDLE_TO_LEFT_IDLE, kStart, nullptr},
    {"89 S2, F != 3: play 132", kWall1, HERO_ANIM_PC_WALL_IDLE, S2, COVER, 0.3f, HERO_ANIM_PC_WALL_IDLE_TO_RIGHT_IDLE, kStart, nullptr},
    {"89 S1, F = 3, settled, aim-out, looking left: play 94", kWallBoth1, HERO_ANIM_PC_WALL_IDLE, S1, COVER, 0.3f, HERO_ANIM_PC_TO_POKE_LEFT, kStart, nullptr},
    {"89 at side 1, F = 3: both pillar availabilities are sent", kWallBoth1, HERO_ANIM_PC_WALL_IDLE, S0, COVER, 0.3f, HERO_ANIM_PC_WALL_IDLE, kAny, "PillarCoverPokeLeftAvailable"},
    {"89 S0 at side 1, F = 1, firing: play 98", kWallLeft1, HERO_ANIM_PC_WALL_IDLE, S0, FIRE, 0.3f, HERO_ANIM_PC_TO_BLINDFIRE_LEFT, kStart, "StandCoverPokeLeftAvailable"},
    {"89 S0 at side 2, F = 1, firing: nothing", kWallLeft2, HERO_ANIM_PC_WALL_IDLE, S0, FIRE, 0.3f, HERO_ANIM_PC_WALL_IDLE, 0.3f, nullptr},
    {"89 S0 at side 1, F = 1, grenade: play 101", kWallLeft1, HERO_ANIM_PC_WALL_IDLE, S0, GRENADE, 0.3f, HERO_ANIM_SC_LEFT_GRENADE, kStart, nullptr},
    {"89 reload needed: play 90", kWallLeftEmpty, HERO_ANIM_PC_WALL_IDLE, S0, COVER, 0.3f, HERO_ANIM_PC_RELOAD, kStart, nullptr},
    // The other wall rows, side 1.
    {"88 ending: play 89, send CoverActivated", kWall1, HERO_ANIM_STANCE_TO_PC_WALL_IDLE, S0, COVER, 0.99f, HERO_ANIM_PC_WALL_IDLE, kStart, "CoverActivated"},
    {"90 ending: play 89", kWallLeftEmpty, HERO_ANIM_PC_RELOAD, S0, COVER, 0.99f, HERO_ANIM_PC_WALL_IDLE, kStart, nullptr},
    {"91: reverse to 93", kWall1, HERO_ANIM_PC_TO_LEFT, S0, COVER, 0.3f, HERO_ANIM_PC_LEFT_TO_WALL_IDLE, 0.7f, nullptr},
    {"92: play 93", kWall1, HERO_ANIM_PC_LEFT, S0, COVER, 0.3f, HERO_ANIM_PC_LEFT_TO_WALL_IDLE, kStart, nullptr},
    {"93 ending: play 89", kWall1, HERO_ANIM_PC_LEFT_TO_WALL_IDLE, S0, COVER, 0.99f, HERO_ANIM_PC_WALL_IDLE, kStart, nullptr},
    {"94 S1, aim-out, ending: play 95, send PillarCoverPokeLeftActivated", kWallBoth1, HERO_ANIM_PC_TO_POKE_LEFT, S1, COVER, 0.99f, HERO_ANIM_PC_POKE_LEFT_IDLE, kStart, "PillarCoverPokeLeftActivated"},
    {"94 S2: reverse to 97", kWallBoth1, HERO_ANIM_PC_TO_POKE_LEFT, S2, COVER, 0.3f, HERO_ANIM_PC_POKE_LEFT_TO_WALL_IDLE, 0.7f, nullptr},
    {"94 S0, firing: carry to 98", kWallBoth1, HERO_ANIM_PC_TO_POKE_LEFT, S0, FIRE, 0.3f, HERO_ANIM_PC_TO_BLINDFIRE_LEFT, 0.3f, nullptr},
    {"95 S0, firing: play 99", kWallBoth1, HERO_ANIM_PC_POKE_LEFT_IDLE, S0, FIRE, 0.3f, HERO_ANIM_PC_BLINDFIRE_LEFT, kStart, nullptr},
    {"95 S2: play 97", kWallBoth1, HERO_ANIM_PC_POKE_LEFT_IDLE, S2, COVER, 0.3f, HERO_ANIM_PC_POKE_LEFT_TO_WALL_IDLE, kStart, nullptr},
    {"107 (side 2 of 95) S0, firing: carry to 111", kWallBoth2, HERO_ANIM_PC_POKE_RIGHT_IDLE, S0, FIRE, 0.3f, HERO_ANIM_PC_BLINDFIRE_RIGHT, 0.3f, nullptr},
    {"97 S0, firing: reverse to 98", kWallBoth1, HERO_ANIM_PC_POKE_LEFT_TO_WALL_IDLE, S0, FIRE, 0.3f, HERO_ANIM_PC_TO_BLINDFIRE_LEFT, 0.7f, nullptr},
    {"98 S0, firing, ending: play 99, send PillarCoverBlindFireActivated", kWallBoth1, HERO_ANIM_PC_TO_BLINDFIRE_LEFT, S0, FIRE, 0.99f, HERO_ANIM_PC_BLINDFIRE_LEFT, kStart, "PillarCoverBlindFireActivated"},
    {"98 S0, not firing: reverse to 100", kWallBoth1, HERO_ANIM_PC_TO_BLINDFIRE_LEFT, S0, COVER, 0.3f, HERO_ANIM_BLINDFIRE_LEFT_TO_PC, 0.7f, nullptr},
    {"99 S0, not firing: play 100, send BlindFireFiring", kWallBoth1, HERO_ANIM_PC_BLINDFIRE_LEFT, S0, COVER, 0.3f, HERO_ANIM_BLINDFIRE_LEFT_TO_PC, kStart, "BlindFireFiring"},
    {"100 S2, ending, flags 0x02, aim-out: play 110", kWallBoth1, HERO_ANIM_BLINDFIRE_LEFT_TO_PC, S2, COVER, 0.99f, HERO_ANIM_PC_TO_BLINDFIRE_RIGHT, kStart, nullptr},
    {"102 ending: play 95", kWallBoth1, HERO_ANIM_PC_POKE_LEFT_THROW, S0, COVER, 0.99f, HERO_ANIM_PC_POKE_LEFT_IDLE, kStart, nullptr},
    // The wall's ends.
    {"115 S1, cL 0, past half: play 120", kWall1, HERO_ANIM_PC_WALL_IDLE_TO_LEFT_IDLE, S1, COVER, 0.7f, HERO_ANIM_SC_TO_LEFT, kStart, nullptr},
    {"115 S1, cL 1, ending: play 116", kWallLeft1, HERO_ANIM_PC_WALL_IDLE_TO_LEFT_IDLE, S1, COVER, 0.99f, HERO_ANIM_SC_LEFT_IDLE, kStart, nullptr},
    {"115 S2: reverse to 131", kWall1, HERO_ANIM_PC_WALL_IDLE_TO_LEFT_IDLE, S2, COVER, 0.3f, HERO_ANIM_SC_LEFT_TO_SC_RIGHT, 0.7f, nullptr},
    {"116 S1, cL 1, settled, aim-out: play 121", kWallLeft1, HERO_ANIM_SC_LEFT_IDLE, S1, COVER, 0.3f, HERO_ANIM_SC_TO_POKE_LEFT, kStart, nullptr},
    {"116 S1, cL 0: play 120 (keep sliding)", kWall1, HERO_ANIM_SC_LEFT_IDLE, S1, COVER, 0.3f, HERO_ANIM_SC_TO_LEFT, kStart, nullptr},
    {"116 S2, F != 3: play 131", kWall1, HERO_ANIM_SC_LEFT_IDLE, S2, COVER, 0.3f, HERO_ANIM_SC_LEFT_TO_SC_RIGHT, kStart, nullptr},
    {"116 S0, cL 1, firing: play 125", kWallLeft1, HERO_ANIM_SC_LEFT_IDLE, S0, FIRE, 0.3f, HERO_ANIM_SC_TO_BLINDFIRE_LEFT, kStart, nullptr},
    {"116 reload needed: play 117", kWallLeftEmpty, HERO_ANIM_SC_LEFT_IDLE, S0, COVER, 0.3f, HERO_ANIM_SC_LEFT_RELOAD, kStart, nullptr},
    {"133 (side 2 of 116) S1, F != 3: play 148", kWall2, HERO_ANIM_SC_RIGHT_IDLE, S1, COVER, 0.3f, HERO_ANIM_SC_RIGHT_TO_SC_LEFT, kStart, nullptr},
    {"117 S2, F = 3: play 89", kWallBoth1, HERO_ANIM_SC_LEFT_RELOAD, S2, COVER, 0.3f, HERO_ANIM_PC_WALL_IDLE, kStart, nullptr},
    {"118 S0: play 119", kWall1, HERO_ANIM_SC_LEFT, S0, COVER, 0.3f, HERO_ANIM_SC_LEFT_TO_WALL_IDLE, kStart, nullptr},
    {"118 S1, cL 0: keeps sliding", kWall1, HERO_ANIM_SC_LEFT, S1, COVER, 0.3f, HERO_ANIM_SC_LEFT, kAny, nullptr},
    {"119 S0, ending, firing, cL 1: play 125", kWallLeft1, HERO_ANIM_SC_LEFT_TO_WALL_IDLE, S0, FIRE, 0.99f, HERO_ANIM_SC_TO_BLINDFIRE_LEFT, kStart, nullptr},
    {"119 S0, ending, not firing: play 116", kWallLeft1, HERO_ANIM_SC_LEFT_TO_WALL_IDLE, S0, COVER, 0.99f, HERO_ANIM_SC_LEFT_IDLE, kStart, nullptr},
    {"119 S2, ending: play 131", kWall1, HERO_ANIM_SC_LEFT_TO_WALL_IDLE, S2, COVER, 0.99f, HERO_ANIM_SC_LEFT_TO_SC_RIGHT, kStart, nullptr},
    {"120 S1, ending: play 118", kWall1, HERO_ANIM_SC_TO_LEFT, S1, COVER, 0.99f, HERO_ANIM_SC_LEFT, kStart, nullptr},
    {"120 S0: reverse to 119", kWall1, HERO_ANIM_SC_TO_LEFT, S0, COVER, 0.3f, HERO_ANIM_SC_LEFT_TO_WALL_IDLE, 0.7f, nullptr},
    {"121 S1, aim-out, ending: play 122, send StandCoverPokeLeftActivated", kWallLeft1, HERO_ANIM_SC_TO_POKE_LEFT, S1, COVER, 0.99f, HERO_ANIM_SC_POKE_LEFT_IDLE, kStart, "StandCoverPokeLeftActivated"},
    {"121 S0, firing: carry to 125", kWallLeft1, HERO_ANIM_SC_TO_POKE_LEFT, S0, FIRE, 0.3f, HERO_ANIM_SC_TO_BLINDFIRE_LEFT, 0.3f, nullptr},
    {"122 S0, firing: play 126, send StandCoverBlindFireActivated", kWallLeft1, HERO_ANIM_SC_POKE_LEFT_IDLE, S0, FIRE, 0.3f, HERO_ANIM_SC_BLINDFIRE_LEFT, kStart, "StandCoverBlindFireActivated"},
    {"124 S2, ending: play 131", kWallLeft1, HERO_ANIM_SC_POKE_LEFT_TO_WALL_IDLE, S2, COVER, 0.99f, HERO_ANIM_SC_LEFT_TO_SC_RIGHT, kStart, nullptr},
    {"141 (side 2 of 124) S1, ending: play 133, not 148", kWall2, HERO_ANIM_SC_POKE_RIGHT_TO_WALL_IDLE, S1, COVER, 0.99f, HERO_ANIM_SC_RIGHT_IDLE, kStart, nullptr},
    {"125 S0, firing, ending: play 126, send StandCoverBlindFireActivated", kWallLeft1, HERO_ANIM_SC_TO_BLINDFIRE_LEFT, S0, FIRE, 0.99f, HERO_ANIM_SC_BLINDFIRE_LEFT, kStart, "StandCoverBlindFireActivated"},
    {"126 S1, aim-out: play 123, send StandCoverPokeLeftActivated", kWallLeft1, HERO_ANIM_SC_BLINDFIRE_LEFT, S1, COVER, 0.3f, HERO_ANIM_SC_POKE_LEFT_SHOOT, kStart, "StandCoverPokeLeftActivated"},
    {"126: send BlindFireFiring", kWallLeft1, HERO_ANIM_SC_BLINDFIRE_LEFT, S0, FIRE, 0.3f, HERO_ANIM_SC_BLINDFIRE_LEFT, kAny, "BlindFireFiring"},
    {"128 ending: play 116", kWallLeft1, HERO_ANIM_SC_LEFT_IDLE_TO_THROW, S0, COVER, 0.99f, HERO_ANIM_SC_LEFT_IDLE, kStart, nullptr},
    {"130: reverse to 169", kWall1, HERO_ANIM_SC_LEFT_TO_CC_LEFT, S0, COVER, 0.3f, HERO_ANIM_CC_LEFT_TO_SC_LEFT, 0.7f, nullptr},
    {"147 (side 2 of 130): reverse to 197", kWall2, HERO_ANIM_SC_RIGHT_TO_CC_RIGHT, S0, COVER, 0.3f, HERO_ANIM_CC_RIGHT_TO_SC_RIGHT, 0.7f, nullptr},
    {"131 S1: reverse to 148", kWall1, HERO_ANIM_SC_LEFT_TO_SC_RIGHT, S1, COVER, 0.3f, HERO_ANIM_SC_RIGHT_TO_SC_LEFT, 0.7f, nullptr},
    {"131 S0, ending: play 133", kWall1, HERO_ANIM_SC_LEFT_TO_SC_RIGHT, S0, COVER, 0.99f, HERO_ANIM_SC_RIGHT_IDLE, kStart, nullptr},
    // Rising from crouch cover into the wall.
    {"150 rising, F != 3: play 169", kWall1, HERO_ANIM_CC_LEFT_IDLE, S0, COVER, 0.3f, HERO_ANIM_CC_LEFT_TO_SC_LEFT, kStart, nullptr},
    {"150 rising, F = 3: play 170", kWallBoth1, HERO_ANIM_CC_LEFT_IDLE, S0, COVER, 0.3f, HERO_ANIM_CC_LEFT_TO_PC, kStart, nullptr},
    {"152 rising: reverse to 154", kWall1, HERO_ANIM_LEFT_IDLE_TO_MOVE, S0, COVER, 0.3f, HERO_ANIM_CC_LEFT_MOVE_TO_IDLE, 0.7f, nullptr},
    {"154 rising, past half: play 169", kWall1, HERO_ANIM_CC_LEFT_MOVE_TO_IDLE, S0, COVER, 0.7f, HERO_ANIM_CC_LEFT_TO_SC_LEFT, kStart, nullptr},
    {"178 rising (side 2 of 150), F != 3: play 197", kWall2, HERO_ANIM_CC_RIGHT_IDLE, S0, COVER, 0.3f, HERO_ANIM_CC_RIGHT_TO_SC_RIGHT, kStart, nullptr},
    {"166, any other row: play 88", kWall1, HERO_ANIM_CC_UPLEFT_GRENADE, S0, COVER, 0.3f, HERO_ANIM_STANCE_TO_PC_WALL_IDLE, kStart, nullptr},
    // Turning a wall corner.
    {"turning, 93 S1: reverse to 91", kWallTurn, HERO_ANIM_PC_LEFT_TO_WALL_IDLE, S1, COVER, 0.3f, HERO_ANIM_PC_TO_LEFT, 0.7f, nullptr},
    {"turning, 92 S2: play 93", kWallTurn, HERO_ANIM_PC_LEFT, S2, COVER, 0.3f, HERO_ANIM_PC_LEFT_TO_WALL_IDLE, kStart, nullptr},
    {"turning, 95: play 97", kWallTurn, HERO_ANIM_PC_POKE_LEFT_IDLE, S0, COVER, 0.3f, HERO_ANIM_PC_POKE_LEFT_TO_WALL_IDLE, kStart, nullptr},
    {"turning, 119 S1: reverse to 120", kWallTurn, HERO_ANIM_SC_LEFT_TO_WALL_IDLE, S1, COVER, 0.3f, HERO_ANIM_SC_TO_LEFT, 0.7f, nullptr},
    {"turning, 148 S2: reverse to 131", kWallTurn, HERO_ANIM_SC_RIGHT_TO_SC_LEFT, S2, COVER, 0.3f, HERO_ANIM_SC_LEFT_TO_SC_RIGHT, 0.7f, nullptr},

    // Crouch idle.
    {"150 S2: play 165", kCrouch1, HERO_ANIM_CC_LEFT_IDLE, S2, COVER, 0.3f, HERO_ANIM_CC_LEFT_TO_RIGHT, kStart, nullptr},
    {"150 S1, cL != 1, bits 0: play 152", kCrouch1, HERO_ANIM_CC_LEFT_IDLE, S1, COVER, 0.3f, HERO_ANIM_LEFT_IDLE_TO_MOVE, kStart, nullptr},
    {"150 S1, cL 1, settled, aim-out: play 155", kCrouchLeft1, HERO_ANIM_CC_LEFT_IDLE, S1, COVER, 0.3f, HERO_ANIM_CC_LEFT_TO_POKE, kStart, nullptr},
    {"150 S0, firing, cL != 1, flags 0x10: play 162; pop-up available sent", kCrouch1, HERO_ANIM_CC_LEFT_IDLE, S0, FIRE, 0.3f, HERO_ANIM_CC_TO_BLINDFIRE_UPLEFT, kStart, "CrouchCoverPopUpAvailable"},
    {"150 S0, firing, cL 1, settled: play 159", kCrouchLeft1, HERO_ANIM_CC_LEFT_IDLE, S0, FIRE, 0.3f, HERO_ANIM_CC_TO_BLINDFIRE_LEFT, kStart, "CrouchCoverPokeLeftAvailable"},
    {"150 S0, grenade, flags & 3 = 1: play 167", kCrouchLeft1, HERO_ANIM_CC_LEFT_IDLE, S0, GRENADE, 0.3f, HERO_ANIM_CC_LEFTSIDE_GRENADE, kStart, nullptr},
    {"150 S0, grenade, flags 0x10: play 166", kCrouch1, HERO_ANIM_CC_LEFT_IDLE, S0, GRENADE, 0.3f, HERO_ANIM_CC_UPLEFT_GRENADE, kStart, nullptr},
    {"150 reload needed: play 151", kCrouchEmpty, HERO_ANIM_CC_LEFT_IDLE, S0, COVER, 0.3f, HERO_ANIM_CC_LEFT_RELOAD, kStart, nullptr},
    {"178 (side 2 of 150) S1: play 193", kCrouch2, HERO_ANIM_CC_RIGHT_IDLE, S1, COVER, 0.3f, HERO_ANIM_CC_RIGHT_TO_LEFT, kStart, nullptr},
    // The other crouch rows, side 1.
    {"149 S2, past 0.8: play 165, send CoverActivated", kCrouch1, HERO_ANIM_C_FORWARD_TO_CC_LEFTLEFT, S2, COVER, 0.85f, HERO_ANIM_CC_LEFT_TO_RIGHT, kStart, "CoverActivated"},
    {"149 S0, ending: play 150, send CoverActivated", kCrouch1, HERO_ANIM_C_FORWARD_TO_CC_LEFTLEFT, S0, COVER, 0.99f, HERO_ANIM_CC_LEFT_IDLE, kStart, "CoverActivated"},
    {"151 S2: play 165", kCrouchEmpty, HERO_ANIM_CC_LEFT_RELOAD, S2, COVER, 0.3f, HERO_ANIM_CC_LEFT_TO_RIGHT, kStart, nullptr},
    {"151 S0, ending: play 150", kCrouchEmpty, HERO_ANIM_CC_LEFT_RELOAD, S0, COVER, 0.99f, HERO_ANIM_CC_LEFT_IDLE, kStart, nullptr},
    {"152 S1, ending: play 153", kCrouch1, HERO_ANIM_LEFT_IDLE_TO_MOVE, S1, COVER, 0.99f, HERO_ANIM_LEFT_MOVE, kStart, nullptr},
    {"152 S0: reverse to 154", kCrouch1, HERO_ANIM_LEFT_IDLE_TO_MOVE, S0, COVER, 0.3f, HERO_ANIM_CC_LEFT_MOVE_TO_IDLE, 0.7f, nullptr},
    {"153 S0: play 154", kCrouch1, HERO_ANIM_LEFT_MOVE, S0, COVER, 0.3f, HERO_ANIM_CC_LEFT_MOVE_TO_IDLE, kStart, nullptr},
    {"154 S2, past 0.8: play 165", kCrouch1, HERO_ANIM_CC_LEFT_MOVE_TO_IDLE, S2, COVER, 0.85f, HERO_ANIM_CC_LEFT_TO_RIGHT, kStart, nullptr},
    {"154 S0, past 0.8, firing, cL 1: play 159", kCrouchLeft1, HERO_ANIM_CC_LEFT_MOVE_TO_IDLE, S0, FIRE, 0.85f, HERO_ANIM_CC_TO_BLINDFIRE_LEFT, kStart, nullptr},
    {"154 S0, past 0.8, firing, flags 0x10: play 162", kCrouch1, HERO_ANIM_CC_LEFT_MOVE_TO_IDLE, S0, FIRE, 0.85f, HERO_ANIM_CC_TO_BLINDFIRE_UPLEFT, kStart, nullptr},
    {"155 S1, aim-out, ending: play 156, send CrouchCoverPokeLeftActivated", kCrouchLeft1, HERO_ANIM_CC_LEFT_TO_POKE, S1, COVER, 0.99f, HERO_ANIM_CC_LEFTPOKE_IDLE, kStart, "CrouchCoverPokeLeftActivated"},
    {"155 S0, firing: carry to 159", kCrouchLeft1, HERO_ANIM_CC_LEFT_TO_POKE, S0, FIRE, 0.3f, HERO_ANIM_CC_TO_BLINDFIRE_LEFT, 0.3f, nullptr},
    {"156 S0, firing: play 160, send CrouchCoverBlindFireActivated", kCrouchLeft1, HERO_ANIM_CC_LEFTPOKE_IDLE, S0, FIRE, 0.3f, HERO_ANIM_CC_BLINDFIRE_LEFT, kStart, "CrouchCoverBlindFireActivated"},
    {"156 S2: play 158", kCrouchLeft1, HERO_ANIM_CC_LEFTPOKE_IDLE, S2, COVER, 0.3f, HERO_ANIM_CC_LEFTPOKE_TO_LEFT_IDLE, kStart, nullptr},
    {"158 S2, ending: play 165", kCrouchLeft1, HERO_ANIM_CC_LEFTPOKE_TO_LEFT_IDLE, S2, COVER, 0.99f, HERO_ANIM_CC_LEFT_TO_RIGHT, kStart, nullptr},
    {"158 S0, firing: reverse to 159", kCrouchLeft1, HERO_ANIM_CC_LEFTPOKE_TO_LEFT_IDLE, S0, FIRE, 0.3f, HERO_ANIM_CC_TO_BLINDFIRE_LEFT, 0.7f, nullptr},
    {"159 S0, firing, ending: play 160, send CrouchCoverBlindFireActivated", kCrouchLeft1, HERO_ANIM_CC_TO_BLINDFIRE_LEFT, S0, FIRE, 0.99f, HERO_ANIM_CC_BLINDFIRE_LEFT, kStart, "CrouchCoverBlindFireActivated"},
    {"159 S0, not firing: reverse to 161", kCrouchLeft1, HERO_ANIM_CC_TO_BLINDFIRE_LEFT, S0, COVER, 0.3f, HERO_ANIM_BLINDFIRE_LEFT_TO_CC, 0.7f, nullptr},
    {"160 S0, not firing: play 161, send BlindFireFiring", kCrouchLeft1, HERO_ANIM_CC_BLINDFIRE_LEFT, S0, COVER, 0.3f, HERO_ANIM_BLINDFIRE_LEFT_TO_CC, kStart, "BlindFireFiring"},
    {"161 S2, past 0.8: play 165", kCrouchLeft1, HERO_ANIM_BLINDFIRE_LEFT_TO_CC, S2, COVER, 0.85f, HERO_ANIM_CC_LEFT_TO_RIGHT, kStart, nullptr},
    {"162 S0, firing, ending: play 163", kCrouch1, HERO_ANIM_CC_TO_BLINDFIRE_UPLEFT, S0, FIRE, 0.99f, HERO_ANIM_CC_BLINDFIRE_UPLEFT, kStart, nullptr},
    {"162 S1: reverse to 164", kCrouch1, HERO_ANIM_CC_TO_BLINDFIRE_UPLEFT, S1, COVER, 0.3f, HERO_ANIM_BLINDFIRE_UPLEFT_TO_CC, 0.7f, nullptr},
    {"163 S2: play 164", kCrouch1, HERO_ANIM_CC_BLINDFIRE_UPLEFT, S2, COVER, 0.3f, HERO_ANIM_BLINDFIRE_UPLEFT_TO_CC, kStart, nullptr},
    {"164 S0, firing: reverse to 162", kCrouch1, HERO_ANIM_BLINDFIRE_UPLEFT_TO_CC, S0, FIRE, 0.3f, HERO_ANIM_CC_TO_BLINDFIRE_UPLEFT, 0.7f, nullptr},
    {"164 S0, not firing, ending: play 150", kCrouch1, HERO_ANIM_BLINDFIRE_UPLEFT_TO_CC, S0, COVER, 0.99f, HERO_ANIM_CC_LEFT_IDLE, kStart, nullptr},
    {"165 S1: reverse to 193", kCrouch1, HERO_ANIM_CC_LEFT_TO_RIGHT, S1, COVER, 0.3f, HERO_ANIM_CC_RIGHT_TO_LEFT, 0.7f, nullptr},
    {"165 S2, past 0.6, cR 0, bits 0: play 180", kCrouch1, HERO_ANIM_CC_LEFT_TO_RIGHT, S2, COVER, 0.7f, HERO_ANIM_CC_RIGHT_IDLE_TO_MOVE, kStart, nullptr},
    {"165 S0, past 0.8, not firing, ending: play 178", kCrouch1, HERO_ANIM_CC_LEFT_TO_RIGHT, S0, COVER, 0.99f, HERO_ANIM_CC_RIGHT_IDLE, kStart, nullptr},
    {"165 S0, past 0.8, firing, flags 0x10: play 190", kCrouch1, HERO_ANIM_CC_LEFT_TO_RIGHT, S0, FIRE, 0.85f, HERO_ANIM_CC_TO_BLINDFIRE_UPRIGHT, kStart, nullptr},
    {"168 ending: play 156", kCrouchLeft1, HERO_ANIM_CC_LEFTPOKE_THROW, S0, COVER, 0.99f, HERO_ANIM_CC_LEFTPOKE_IDLE, kStart, nullptr},
    {"169: reverse to 130", kCrouch1, HERO_ANIM_CC_LEFT_TO_SC_LEFT, S0, COVER, 0.3f, HERO_ANIM_SC_LEFT_TO_CC_LEFT, 0.7f, nullptr},
    {"171: reverse to 174", kCrouch1, HERO_ANIM_CC_POKE_UP, S0, COVER, 0.3f, HERO_ANIM_CC_POKE_UP_TO_DOWN, 0.7f, nullptr},
    {"172: play 174", kCrouch1, HERO_ANIM_CC_POKE_UP_IDLE, S0, COVER, 0.3f, HERO_ANIM_CC_POKE_UP_TO_DOWN, kStart, nullptr},
    {"174 past 0.8, S2: play 165", kCrouch1, HERO_ANIM_CC_POKE_UP_TO_DOWN, S2, COVER, 0.85f, HERO_ANIM_CC_LEFT_TO_RIGHT, kStart, nullptr},
    {"174 past 0.8, S0, firing, flags 0x10: play 162", kCrouch1, HERO_ANIM_CC_POKE_UP_TO_DOWN, S0, FIRE, 0.85f, HERO_ANIM_CC_TO_BLINDFIRE_UPLEFT, kStart, nullptr},
    {"202 (side 2 of 174) past 0.8, S2, flags & 3 != 2: play 181", kCrouch2, HERO_ANIM_CC_POKE_UP_TO_DOWN_R, S2, COVER, 0.85f, HERO_ANIM_CC_RIGHT_MOVE, kStart, nullptr},
    // Standing rows met while crouching from wall cover.
    {"89 crouching: play 115 at side 1", kCrouch1, HERO_ANIM_PC_WALL_IDLE, S0, COVER, 0.3f, HERO_ANIM_PC_WALL_IDLE_TO_LEFT_IDLE, kStart, nullptr},
    {"89 crouching: play 132 at side 2", kCrouch2, HERO_ANIM_PC_WALL_IDLE, S0, COVER, 0.3f, HERO_ANIM_PC_WALL_IDLE_TO_RIGHT_IDLE, kStart, nullptr},
    {"88 crouching, not yet half way: nothing", kCrouch1, HERO_ANIM_STANCE_TO_PC_WALL_IDLE, S0, COVER, 0.3f, HERO_ANIM_STANCE_TO_PC_WALL_IDLE, 0.3f, nullptr},
    {"94 crouching: reverse to 97", kCrouch1, HERO_ANIM_PC_TO_POKE_LEFT, S0, COVER, 0.3f, HERO_ANIM_PC_POKE_LEFT_TO_WALL_IDLE, 0.7f, nullptr},
    {"116 to 129 crouching: play 130", kCrouch1, HERO_ANIM_SC_POKE_LEFT_IDLE, S0, COVER, 0.3f, HERO_ANIM_SC_LEFT_TO_CC_LEFT, kStart, nullptr},
    {"133 to 146 crouching: play 147", kCrouch2, HERO_ANIM_SC_RIGHT_IDLE, S0, COVER, 0.3f, HERO_ANIM_SC_RIGHT_TO_CC_RIGHT, kStart, nullptr},
    {"any other row crouching, stick x not negative: play 149", kCrouch1, HERO_ANIM_STANCE, S0, COVER, 0.3f, HERO_ANIM_C_FORWARD_TO_CC_LEFTLEFT, kStart, nullptr},
    {"any other row crouching, stick x negative: play 177", kCrouch1, HERO_ANIM_STANCE, S1, COVER, 0.3f, HERO_ANIM_C_FORWARD_TO_CC_RIGHT, kStart, nullptr},
    // Popped out over the top.
    {"pop-out, 150 aim-out: play 171", kPopOut, HERO_ANIM_CC_LEFT_IDLE, AHEAD, COVER, 0.3f, HERO_ANIM_CC_POKE_UP, kStart, nullptr},
    {"pop-out, 149: reverse to 158", kPopOut, HERO_ANIM_C_FORWARD_TO_CC_LEFTLEFT, AHEAD, COVER, 0.3f, HERO_ANIM_CC_LEFTPOKE_TO_LEFT_IDLE, 0.7f, nullptr},
    {"pop-out, 171 ending: play 172, send CrouchCoverPopUpActivated", kPopOut, HERO_ANIM_CC_POKE_UP, AHEAD, COVER, 0.99f, HERO_ANIM_CC_POKE_UP_IDLE, kStart, "CrouchCoverPopUpActivated"},
    {"pop-out, 174 aim-out: reverse to 171", kPopOut, HERO_ANIM_CC_POKE_UP_TO_DOWN, AHEAD, COVER, 0.3f, HERO_ANIM_CC_POKE_UP, 0.7f, nullptr},
    {"pop-out, 165 aim-out: play 199", kPopOut, HERO_ANIM_CC_LEFT_TO_RIGHT, AHEAD, COVER, 0.3f, HERO_ANIM_CC_POKE_UP_R, kStart, nullptr},
    {"pop-out, 180: reverse to 182", kPopOut, HERO_ANIM_CC_RIGHT_IDLE_TO_MOVE, AHEAD, COVER, 0.3f, HERO_ANIM_CC_RIGHT_MOVE_TO_IDLE, 0.7f, nullptr},
    {"pop-out, 199 ending: play 200, send CrouchCoverPopUpActivated", kPopOut, HERO_ANIM_CC_POKE_UP_R, AHEAD, COVER, 0.99f, HERO_ANIM_CC_POKE_UP_IDLE_R, kStart, "CrouchCoverPopUpActivated"},
    {"pop-out, any other row: play 150", kPopOut, HERO_ANIM_STANCE, AHEAD, COVER, 0.3f, HERO_ANIM_CC_LEFT_IDLE, kStart, nullptr},
    // Turning a crouch corner.
    {"turning, 152 S2: reverse to 154", kCrouchTurn, HERO_ANIM_LEFT_IDLE_TO_MOVE, S2, COVER, 0.3f, HERO_ANIM_CC_LEFT_MOVE_TO_IDLE, 0.7f, nullptr},
    {"turning, 154 S1: reverse to 152", kCrouchTurn, HERO_ANIM_CC_LEFT_MOVE_TO_IDLE, S1, COVER, 0.3f, HERO_ANIM_LEFT_IDLE_TO_MOVE, 0.7f, nullptr},
    {"turning, 165 S1: reverse to 193", kCrouchTurn, HERO_ANIM_CC_LEFT_TO_RIGHT, S1, COVER, 0.3f, HERO_ANIM_CC_RIGHT_TO_LEFT, 0.7f, nullptr},
    {"turning, 181 S1: play 182", kCrouchTurn, HERO_ANIM_CC_RIGHT_MOVE, S1, COVER, 0.3f, HERO_ANIM_CC_RIGHT_MOVE_TO_IDLE, kStart, nullptr},
    {"turning, 193 S2: reverse to 165", kCrouchTurn, HERO_ANIM_CC_RIGHT_TO_LEFT, S2, COVER, 0.3f, HERO_ANIM_CC_LEFT_TO_RIGHT, 0.7f, nullptr},

    // Standing behind a pillar.
    {"pillar, 89 S1, F 3, settled, aim-out, looking left: play 94", kPillarStand1, HERO_ANIM_PC_WALL_IDLE, S1, COVER, 0.3f, HERO_ANIM_PC_TO_POKE_LEFT, kStart, nullptr},
    {"pillar, 89 S0 at side 1, firing: play 98", kPillarStand1, HERO_ANIM_PC_WALL_IDLE, S0, FIRE, 0.3f, HERO_ANIM_PC_TO_BLINDFIRE_LEFT, kStart, nullptr},
    {"pillar, 89 reload needed: play 90", kPillarStandEmpty, HERO_ANIM_PC_WALL_IDLE, S0, COVER, 0.3f, HERO_ANIM_PC_RELOAD, kStart, nullptr},
    {"pillar, 88 ending: play 89", kPillarStand1, HERO_ANIM_STANCE_TO_PC_WALL_IDLE, S0, COVER, 0.99f, HERO_ANIM_PC_WALL_IDLE, kStart, nullptr},
    {"pillar, 99: play 100 when not firing, send BlindFireFiring", kPillarStand1, HERO_ANIM_PC_BLINDFIRE_LEFT, S0, COVER, 0.3f, HERO_ANIM_BLINDFIRE_LEFT_TO_PC, kStart, "BlindFireFiring"},
    {"pillar, 100 S2, ending, F 3, aim-out: play 110", kPillarStand1, HERO_ANIM_BLINDFIRE_LEFT_TO_PC, S2, COVER, 0.99f, HERO_ANIM_PC_TO_BLINDFIRE_RIGHT, kStart, nullptr},
    {"pillar, 130: reverse to 170", kPillarStand1, HERO_ANIM_SC_LEFT_TO_CC_LEFT, S0, COVER, 0.3f, HERO_ANIM_CC_LEFT_TO_PC, 0.7f, nullptr},
    {"pillar, 150: play 170", kPillarStand1, HERO_ANIM_CC_LEFT_IDLE, S0, COVER, 0.3f, HERO_ANIM_CC_LEFT_TO_PC, kStart, nullptr},
    {"pillar, 165 past half: play 198", kPillarStand1, HERO_ANIM_CC_LEFT_TO_RIGHT, S0, COVER, 0.7f, HERO_ANIM_CC_RIGHT_TO_PC, kStart, nullptr},
    {"pillar, 177: reverse to 186", kPillarStand1, HERO_ANIM_C_FORWARD_TO_CC_RIGHT, S0, COVER, 0.3f, HERO_ANIM_CC_RIGHTPOKE_TO_RIGHT_IDLE, 0.7f, nullptr},
    {"pillar, any other row: play 88", kPillarStand1, HERO_ANIM_STANCE, S0, COVER, 0.3f, HERO_ANIM_STANCE_TO_PC_WALL_IDLE, kStart, nullptr},
    // Crouching behind a pillar.
    {"pillar crouch, 150 S2: play 165", kPillarCrouch1, HERO_ANIM_CC_LEFT_IDLE, S2, COVER, 0.3f, HERO_ANIM_CC_LEFT_TO_RIGHT, kStart, nullptr},
    {"pillar crouch, 150 forward stick, pop-up allowed, the pillar fits: play 171", kPillarCrouch1, HERO_ANIM_CC_LEFT_IDLE, AHEAD, COVER, 0.3f, HERO_ANIM_CC_POKE_UP, kStart, "CrouchCoverPopUpAvailable"},
    {"pillar crouch, 149 S1: nothing", kPillarCrouch1, HERO_ANIM_C_FORWARD_TO_CC_LEFTLEFT, S1, COVER, 0.3f, HERO_ANIM_C_FORWARD_TO_CC_LEFTLEFT, 0.3f, nullptr},
    {"pillar crouch, 149 S0, ending: play 150, send CoverActivated", kPillarCrouch1, HERO_ANIM_C_FORWARD_TO_CC_LEFTLEFT, S0, COVER, 0.99f, HERO_ANIM_CC_LEFT_IDLE, kStart, "CoverActivated"},
    {"pillar crouch, 171 without forward stick: reverse to 174", kPillarCrouch1, HERO_ANIM_CC_POKE_UP, S0, COVER, 0.3f, HERO_ANIM_CC_POKE_UP_TO_DOWN, 0.7f, nullptr},
    {"pillar crouch, 178 forward, the pillar too low to stand: play 199", kPillarCrouch2, HERO_ANIM_CC_RIGHT_IDLE, AHEAD, COVER, 0.3f, HERO_ANIM_CC_POKE_UP_R, kStart, nullptr},
    {"pillar crouch, 193 S2: reverse to 165", kPillarCrouch1, HERO_ANIM_CC_RIGHT_TO_LEFT, S2, COVER, 0.3f, HERO_ANIM_CC_LEFT_TO_RIGHT, 0.7f, nullptr},
    {"pillar crouch, 196 ending: play 184", kPillarCrouch2, HERO_ANIM_CC_RIGHTPOKE_THROW, S0, COVER, 0.99f, HERO_ANIM_CC_RIGHTPOKE_IDLE, kStart, nullptr},
    {"pillar crouch, 89: play 115 at side 1", kPillarCrouch1, HERO_ANIM_PC_WALL_IDLE, S0, COVER, 0.3f, HERO_ANIM_PC_WALL_IDLE_TO_LEFT_IDLE, kStart, nullptr},
    {"pillar crouch, any other row: play 149", kPillarCrouch1, HERO_ANIM_STANCE, S0, COVER, 0.3f, HERO_ANIM_C_FORWARD_TO_CC_LEFTLEFT, kStart, nullptr},
};
// clang-format on

// Records which of the hero's message rows go out, each row given an event
// of its own for the test.
class MessageRecorder : public CGameEventListener {
public:
    // Takes over the whole id table: it keeps the old id of each row, then subscribes the row's
    // entry under a name unique to its index. Distinct names matter because OnGameEvent finds the
    // row by its id and stops at the first match. The longest name, with index 55, takes 21 bytes
    // with its terminator, well within the 40.
    MessageRecorder() {
        for (int i = 0; i < kRows; ++i) {
            saved_[i] = HeroMessageIds[i];
            char name[40];
            std::snprintf(name, sizeof name, "CoverTransitionRow%d", i);
            SubscribeGameEventByName(this, &HeroMessageIds[i], name);
        }
    }
    // Unsubscribes while the entry still holds the id used for the test, and puts the old id back
    // afterwards. In the other order the unsubscribe call would be handed the old id. The recorder
    // lives for one pass of the case loop, so the table is back to normal before the next hero is
    // built.
    ~MessageRecorder() {
        for (int i = 0; i < kRows; ++i) {
            UnsubscribeGameEvent(this, &HeroMessageIds[i]);
            HeroMessageIds[i] = saved_[i];
        }
    }
    // Turns the event's id back into its row index, since the same index finds the name in
    // HeroMessageNames. An id that is not in the table is ignored, and so is the payload.
    void OnGameEvent(const std::uint32_t *eventId, void *) override {
        for (int i = 0; i < kRows; ++i) {
            if (HeroMessageIds[i] == *eventId) {
                sent.push_back(i);
                return;
            }
        }
    }
    // Row indices in the order the events arrived; an event sent twice appears twice.
    std::vector<int> sent;

private:
    // Bounds each loop here, so HeroMessageIds must have at least this many rows, and
    // HeroMessageNames must have a name for each index. Rows added beyond it would go unrecorded,
    // and a case naming one would fail as not sent.
    static constexpr int kRows = 56;
    std::uint32_t saved_[kRows] = {};
};

// Adds to the fixture a way to drop the hero into the middle of a row, instead of walking it there
// through earlier states. That keeps each case to one rule, but Place must then set by hand
// whatever a rule depends on.
class CoverTransitionsTest : public covertest::CoverFixture {
protected:
    CoverTransitionsTest() : CoverFixture(kTransitionHeroId) {}

    // The hero as the setup places it, playing row at the fraction.
    void Place(hero &h, const Spot &s, int row, float fraction) {
        // Setting both leaves no difference between the current and the previous state, so the
        // update does not start from a recorded change of state.
        h.state = h.prevState = s.state;
        h.PlaceInCover({s.x, 0.0f, 0.0f});
        // Clears motion left by the previous case. The hero is often reused, and leftover speed
        // could shift it along the face and change how far it is from an end.
        h.knockVelocity = {0.0f, 0.0f, 0.0f};
        h.totalAccel = {0.0f, 0.0f, 0.0f};
        // Hero, camera and cover all point along +z, straight at the face. Cases that depend on
        // the look direction start from this common zero, and Step leaves the look stick centred
        // by default.
        h.heading = h.camera.yaw = h.cover.heading = 0.0f;
        h.cover.side = s.side;
        // The rules marked "settled" are checked from this value, as no case sets another one.
        h.cover.settleTime = 0.0f;
        h.cover.stickReleased = 1;
        // Gives the grenade cases a clean start: no throw under way, and two grenades of type 0,
        // the type selected on the line between. The count is reset too, because an earlier throw
        // may have used one.
        h.weapons.throwState = 0;
        h.weapons.grenadeType = 0;
        h.weapons.grenadeCount[0] = 2;
        // Needs the rifle that Start put in hand. With 0 rounds the idle rows go to their reload
        // rows, as 89 goes to 90.
        h.weapons.held->SetRounds(s.rounds);
        // Chosen from the scene so that the record cannot disagree with the triangles. The hero
        // keeps a pointer, which is sound because both records are constants that outlive it. Null
        // clears the record for walls and blocks.
        h.cover.pillar = s.scene == PILLAR_TALL ? &covertest::kTallPillar
                   : s.scene == PILLAR_LOW ? &covertest::kLowPillar
                                           : nullptr;
        // PlayNow starts the row, advances the animation by one second to use up the cross-fade,
        // then sets the fraction again because that second moved it. The update therefore meets a
        // single row at exactly the fraction asked for.
        PlayNow(h, row, fraction);
    }
};

// Runs the whole table in one test. The checks are EXPECTs, so a wrong row is reported and the
// remaining cases still run. Consecutive cases with the same spot share a hero, which saves
// rebuilding the world; Place resets what they share.
TEST_F(CoverTransitionsTest, EachRowOfTheTablesMovesOnAsWritten) {
    // Indexed by Stick, so the order must follow the enum: none, -1 on x for side 1, +1 on x for
    // side 2, and +1 on y for ahead.
    static const float kStick[][2] = {{0.0f, 0.0f}, {-1.0f, 0.0f}, {1.0f, 0.0f}, {0.0f, 1.0f}};
    // Indexed by Keys. The cover button is in each mask, so no case tests letting go of cover:
    // 0x0400 alone, 0x0C00 with fire, and 0x040C with grenade and use.
    static const std::uint16_t kKeys[] = {covertest::kCoverKey, covertest::kCoverKey | covertest::kFireKey,
                                          covertest::kCoverKey | covertest::kGrenadeKey | covertest::kUseKey};
    // Null before the first case, which forces a hero to be built. Later it points at a spot
    // inside kCases, which is constant and outlives the loop.
    const Spot *placed = nullptr;
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.rule);
        // A fresh hero for each setup, and for each throw: a throw leaves
        // the hero unable to start another for a while.
        if (!placed || !(*placed == c.spot) || c.keys == GRENADE) {
            // Start overwrites h_ without freeing it, so the old hero must go first. Clearing the
            // pointer keeps TearDown from deleting it a second time. On the first pass h_ is null
            // and the delete does nothing.
            delete h_;
            h_ = nullptr;
            // Besides the hero this replaces the collision world and resets the probe caches, so
            // probe results from the previous scene do not answer for the new one.
            Start(SceneOf(c.spot.scene), c.spot.rounds);
            placed = &c.spot;
        }
        // Taken after the possible rebuild, since a reference from before it would name a deleted
        // hero.
        hero &h = *h_;
        Place(h, c.spot, c.row, c.p);
        // Created after Place and before Step, so that the list holds what the update sends and
        // nothing from setting the hero up.
        MessageRecorder messages;
        Step(h, kKeys[c.keys], kStick[c.stick][0], kStick[c.stick][1]);
        // Reads the incoming row, not the current one: while a cross-fade runs, the current row
        // can still be the old one although the new row has started.
        const int next = HeroIncomingAnim(h.animController);
        EXPECT_EQ(next, c.next) << "row " << c.row << " went on to row " << next;
        // The fraction means something only if the right row plays; otherwise the mismatch above
        // already tells the story. One update lasts 1/60 of a second, so the 0.05 allows for its
        // progress in a row longer than about a third of a second at normal speed.
        if (c.from != kAny && next == c.next) {
            // One update has played since the row started.
            EXPECT_NEAR(HeroIncomingAnimTime(h.animController), c.from, 0.05f) << "row " << next << " started there";
        }
        if (c.event) {
            bool sent = false;
            std::string all;
            // Goes through the whole list without stopping at a match, because the names are also
            // gathered for the failure message.
            for (int m : messages.sent) {
                // Building a string makes this compare the text; two char pointers would compare
                // addresses.
                sent = sent || std::string(HeroMessageNames[m]) == c.event;
                all += std::string(" ") + HeroMessageNames[m];
            }
            // Lists what was sent instead, which separates a rule that sent the wrong event from
            // an update that sent none.
            EXPECT_TRUE(sent) << c.event << " not sent; sent:" << all;
        }
    }
}

} // namespace
