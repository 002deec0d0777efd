// The hero's cover rows as data. Each cover state picks the next animation
// row from the playing one and what it reads this update; the choices are
// written as ordered rules (the row, the facts that must hold and must not,
// what to play and which message to send) and one reader walks them. A
// rule names a side-1 row; the same rules serve side 2 through the family's
// mirror of row numbers, with the facts seen from side 2 (toward: the stick
// points to the side being read). Wall, crouch and pillar cover share the
// reader, the frame they read and the actions on the hero.
#ifndef COVERROWS_H
#define COVERROWS_H

#include <cstddef>
#include <cstdint>

#include "vector3.h"

class hero;
struct CoverProbeParams;

namespace coverrows {

// The hero's message rows the cover states send (side 1; the side-2 ones
// follow at the family's distance).
enum CoverMessage {
    MSG_WALL_COVER_ON = 9,
    MSG_STAND_POKE_LEFT_AVAILABLE = 11,
    MSG_STAND_POKE_LEFT_ON = 12,
    MSG_STAND_BLIND_FIRE_ON = 14,
    MSG_STAND_BLIND_FIRING = 15,
    MSG_STAND_POKE_RIGHT_AVAILABLE = 16,
    MSG_PILLAR_COVER_ON = 21,
    MSG_PILLAR_POKE_LEFT_AVAILABLE = 23,
    MSG_PILLAR_POKE_LEFT_ON = 24,
    MSG_PILLAR_BLIND_FIRE_ON = 26,
    MSG_PILLAR_BLIND_FIRING = 27,
    MSG_PILLAR_POKE_RIGHT_AVAILABLE = 28,
    MSG_CROUCH_COVER_ON = 33,
    MSG_CROUCH_POKE_LEFT_AVAILABLE = 35,
    MSG_CROUCH_POKE_LEFT_ON = 36,
    MSG_CROUCH_BLIND_FIRE_ON = 38,
    MSG_CROUCH_BLIND_FIRING = 39,
    MSG_CROUCH_UP_BLIND_FIRE_ON = 40,
    MSG_CROUCH_UP_BLIND_FIRING = 41,
    MSG_CROUCH_POP_UP_AVAILABLE = 42,
    MSG_CROUCH_POP_UP_ON = 43,
};
// The side-2 messages follow the side-1 ones at these distances.
const int kStandRight = 5;
const int kPillarRight = 5;
const int kCrouchRight = 10;

// What a cover state reads each update.
struct Frame {
    std::int32_t stick = 0;  // 0 none, 1 toward side 1, 2 toward side 2
    Vector3 lateral = {0.0f, 0.0f, 0.0f};
    std::int32_t flags = 0;
    std::int32_t cL = 0, cR = 0, F = 0;  // the end codes and the open sides
    bool ending = false;
    float p = 0.0f;  // how far the playing row has played
    bool aimOut = false, firing = false, shot = false, reload = false;
    float speed = 0.0f;
};

// The weapon and animation part of the frame.
void ReadWeapon(hero &h, Frame *f);
// Lowers the settle time by the update's length, not below 0.
void CountDownSettle(hero &h);
// The probe parameters of a side (0 the centre, 1, 2).
const CoverProbeParams &StandParamsFor(std::int32_t side);
const CoverProbeParams &CrouchParamsFor(std::int32_t side);

// The facts a rule may ask for. Those about a side are seen from the side
// whose rules are read.
enum Fact : std::uint32_t {
    TOWARD = 1u << 0,    // the stick points to this side
    AWAY = 1u << 1,      // to the other side
    FIRING = 1u << 2,    // the trigger is held with rounds in the clip
    AIM_OUT = 1u << 3,   // the hero may aim out of cover
    SHOT = 1u << 4,      // a burst is going on
    ENDING = 1u << 5,    // the playing row is about to end
    PAST_20 = 1u << 6,   // the playing row is past 0.2, 0.5, 0.6, 0.8
    PAST_50 = 1u << 7,
    PAST_60 = 1u << 8,
    PAST_80 = 1u << 9,
    SIDE2 = 1u << 10,    // the rules are read for side 2
    END_OPEN = 1u << 11,        // wall: this side's end is open (alone or with the other)
    END_STOPS = 1u << 12,       // wall: this side's end is open or its limit is near
    OTHER_END_STOPS = 1u << 13, // wall: the same of the other side
    OTHER_OPEN = 1u << 14,      // wall: the other end's open bit
    CODE_OPEN = 1u << 15,       // crouch: this side's end code is open
    OTHER_CODE_OPEN = 1u << 16, // crouch: the other side's
    BITS_CLEAR = 1u << 17,      // crouch: no end, limit or edge bit stops the slide
    POP_UP = 1u << 18,          // the pop-up bit of the flags
    F_OPEN = 1u << 19,          // the open sides are this side alone
    F_OTHER = 1u << 20,         // the other side alone
    F_BOTH = 1u << 21,          // both
    FORWARD = 1u << 22,         // the stick points ahead
    NOT_PILLAR = 1u << 23,      // a wall or a block, with ends to turn round
    RELOAD = 1u << 24,          // the clip is empty and a reload may start
    // Tried only when every other fact of the rule holds, and at most once
    // an update, for what they start:
    GRENADE = 1u << 30,  // a cover throw starts
    CORNER = 1u << 31,   // a corner turn starts
};

// What a rule does.
enum Move : std::uint8_t {
    MOVE_NONE,
    MOVE_PLAY,           // the row from its start
    MOVE_PLAY_SLOW,      // the same at 0.6 of the rate
    MOVE_REVERSE,        // the row at one less the playing fraction
    MOVE_CARRY,          // the row at the playing time
    MOVE_PACE,           // the rate follows the slide's speed
    MOVE_COMMIT_RELOAD,  // the reload can no longer be cancelled
};

enum RuleFlag : std::uint8_t {
    RULE_GO_ON = 1,   // the next rules of the row are tried as well
    RULE_SETTLE = 2,  // the settle time starts again
    RULE_FIXED = 4,   // the target is played as written on either side
    RULE_OTHER = 8,   // the target is the other side's mirror
    RULE_VIEW_1 = 16, // the look goes to side 1 / side 2 (corner turns)
    RULE_VIEW_2 = 32,
    RULE_ONE_MESSAGE = 64,  // the message is the same on either side
};

struct Rule {
    std::int16_t first = 0, last = 0;  // the side-1 rows it belongs to
    std::uint32_t need = 0, refuse = 0;
    std::uint8_t move = MOVE_NONE;
    std::int16_t target = 0;   // a side-1 row
    std::int16_t message = -1; // a side-1 message row, or -1
    std::uint8_t flags = 0;

    constexpr Rule If(std::uint32_t facts) const { return With(need | facts, refuse, move, target, message, flags); }
    constexpr Rule Unless(std::uint32_t facts) const {
        return With(need, refuse | facts, move, target, message, flags);
    }
    constexpr Rule Play(int row) const { return With(need, refuse, MOVE_PLAY, row, message, flags); }
    constexpr Rule Slow(int row) const { return With(need, refuse, MOVE_PLAY_SLOW, row, message, flags); }
    constexpr Rule Reverse(int row) const { return With(need, refuse, MOVE_REVERSE, row, message, flags); }
    constexpr Rule Carry(int row) const { return With(need, refuse, MOVE_CARRY, row, message, flags); }
    constexpr Rule Pace() const { return With(need, refuse, MOVE_PACE, 0, message, flags); }
    constexpr Rule CommitReload() const { return With(need, refuse, MOVE_COMMIT_RELOAD, 0, message, flags); }
    constexpr Rule Send(int row) const { return With(need, refuse, move, target, row, flags); }
    constexpr Rule GoOn() const { return Flag(RULE_GO_ON); }
    constexpr Rule Settle() const { return Flag(RULE_SETTLE); }
    constexpr Rule Fixed() const { return Flag(RULE_FIXED); }
    constexpr Rule Other() const { return Flag(RULE_OTHER); }
    constexpr Rule View(int side) const { return Flag(side == 1 ? RULE_VIEW_1 : RULE_VIEW_2); }
    constexpr Rule OneMessage() const { return Flag(RULE_ONE_MESSAGE); }

private:
    constexpr Rule Flag(std::uint8_t f) const {
        return With(need, refuse, move, target, message, static_cast<std::uint8_t>(flags | f));
    }
    constexpr Rule With(std::uint32_t n, std::uint32_t r, std::uint8_t m, int t, int msg, std::uint8_t fl) const {
        Rule x;
        x.first = first;
        x.last = last;
        x.need = n;
        x.refuse = r;
        x.move = m;
        x.target = static_cast<std::int16_t>(t);
        x.message = static_cast<std::int16_t>(msg);
        x.flags = fl;
        return x;
    }
};

// A rule of the rows first to last (first alone when last is 0).
constexpr Rule At(int first, int last = 0) {
    Rule r;
    r.first = static_cast<std::int16_t>(first);
    r.last = static_cast<std::int16_t>(last ? last : first);
    return r;
}

// How one family reads its rules for a side.
struct Side {
    bool two = false;  // reading for side 2
    // The side-2 mirror of a side-1 row (the row itself when it has none).
    int (*mirror)(int row) = nullptr;
    int messageStep = 0;  // side-2 messages follow side-1 ones at this distance
    float pace = 0.0f;    // MOVE_PACE: the rate per unit of speed
};

// One set of rules.
struct Table {
    const Rule *rules;
    std::size_t count;
};

template <std::size_t N>
constexpr Table TableOf(const Rule (&rules)[N]) {
    return {rules, N};
}

// Walks the rules of side-1 row r in order: the first that holds acts and
// ends the walk unless it goes on. *view, when given, takes the look side
// a rule names. False when no rule names r.
bool RunRules(const Table &table, int r, std::uint32_t facts, const Side &side, hero &h, const Frame &f,
              std::int32_t *view = nullptr);

// The facts every family shares, for the side read (two: side 2).
std::uint32_t CommonFacts(const Frame &f, bool two);

// The plain actions on the hero the rules and the states use.
class Actions {
public:
    explicit Actions(hero &h) : h_(h) {}
    void Play(int id);
    void PlaySlow(int id);
    void Reverse(int id, float p);
    void Carry(int id, float p);
    void Settle();
    void CommitReload();
    bool Grenade();
    bool Corner();
    bool Settled() const;

private:
    hero &h_;
};

// Sends the hero's message row.
void Send(int row);

// Plays on from a standing row while the hero crouches from wall cover or,
// pillar set, from standing behind a pillar.
void CrouchFromStanding(hero &h, const Frame &f, int row, bool pillar);

// The rows of wall cover (88 to 148; pillar cover standing reads 94 to
// 102) and of crouch cover (149 to 203; pillar cover crouching reads 155
// to 164 and 168), and how each family reads them for a side.
extern const Table kWallTable;
extern const Table kCrouchTable;
int WallMirror(int row);
Side WallSide(bool two);
Side CrouchSide(bool two);

} // namespace coverrows

#endif
