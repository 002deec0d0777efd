// Enemy ranks: the "enemyRanking" section and the accessors.
#include "enemyrank.h"

#include <new>

#include "commandpacketreader.h"
#include "entityclassregistration.h"

// Turns the commands of an "enemyRanking" level object into one global table of rank records and
// hands out their fields. Creating the handler applies its packet at once, and the handler keeps
// no data of its own: ApplyCommands writes straight into the table, which the accessors read with
// the rank index made valid first. A field that no command has set stays zero, which for the
// weapon means type 0 and for an attachment means shown, not "none".
EnemyRank EnemyRanks[kEnemyRankCount];

namespace {

CCommandHandler *CreateEnemyRanking(const CCommandPacket &packet) {
    enemyRanking *made = new (std::nothrow) enemyRanking();
    if (made != nullptr) {
        made->ApplyCommands(packet);
    }
    return made;
}

const CEntityClassRegistration rankingRegistration("enemyRanking", CreateEnemyRanking);

constexpr std::uint32_t kFirstRankCommand = 5;
constexpr std::uint32_t kRankCommands = 20;

// The fields of one rank, by their place in its run of twenty commands.
enum EnemyRankField : std::uint32_t {
    RANK_TURN_SPEED = 0,   // per cent
    RANK_MASS = 1,
    RANK_TOUGH = 2,
    RANK_ACCURACY = 3,
    RANK_WEAPON_TYPE = 4,
    RANK_FAST = 5,
    RANK_BURST_TIME = 6,
    RANK_FACE = 7,
    RANK_BODY_OUTFIT = 8,
    RANK_HAT = 9,          // 0: none, n: variant n - 1
    RANK_FIRST_ATTACHMENT = 10,
};

constexpr std::int32_t kHighestWeaponType = 11;
constexpr std::int32_t kRocketLauncher = 2;

// Limits the value before narrowing it to a byte, so that a large number cannot wrap: 300 held to
// 0..8 gives 8, where a bare cast would give 44. Both limits must themselves fit a signed byte.
std::int8_t Bounded(std::int32_t value, std::int32_t low, std::int32_t high) {
    return static_cast<std::int8_t>(value < low ? low : (value > high ? high : value));
}

} // namespace

int EnemyRankClamp(std::int32_t rank) {
    return rank >= 0 && rank < kEnemyRankCount ? rank : 0;
}

// Points into the live table, so a later ranking packet changes what a holder of the pointer
// reads.
const std::int8_t *EnemyRankOutfit(std::int32_t rank) { return EnemyRanks[EnemyRankClamp(rank)].outfit; }
float EnemyRankTurnSpeed(std::int32_t rank) { return EnemyRanks[EnemyRankClamp(rank)].turnSpeed; }
float EnemyRankMass(std::int32_t rank) { return EnemyRanks[EnemyRankClamp(rank)].mass; }
float EnemyRankAccuracy(std::int32_t rank) { return EnemyRanks[EnemyRankClamp(rank)].accuracy; }
float EnemyRankBurstTime(std::int32_t rank) { return EnemyRanks[EnemyRankClamp(rank)].burstTime; }
float EnemyRankToughness(std::int32_t rank) { return EnemyRanks[EnemyRankClamp(rank)].tough != 0 ? 3.0f : 2.0f; }
std::int32_t EnemyRankWeaponType(std::int32_t rank) { return EnemyRanks[EnemyRankClamp(rank)].weaponType; }
bool EnemyRankIsFast(std::int32_t rank) { return EnemyRanks[EnemyRankClamp(rank)].fast != 0; }
bool EnemyRankWeaponIsNotRocket(std::int32_t rank) { return EnemyRankWeaponType(rank) != kRocketLauncher; }

void enemyRanking::ApplyCommands(const CCommandPacket &packet) {
    for (CCommandPacketReader r(packet, "enemyRanking"); !r.AtEnd(); r.Next()) {
        const CCommandEntry &e = r.GetEntry();
        const std::uint32_t command = e.GetCommand();
        // This test must come before the subtractions below: the numbers are unsigned, and a
        // command under 5 would wrap to a huge index.
        if (command < kFirstRankCommand || command >= kFirstRankCommand + kRankCommands * kEnemyRankCount) {
            continue;
        }
        // Command 47, for example, gives 42 after the subtraction: rank 2, field 2, the tough
        // flag.
        EnemyRank &rank = EnemyRanks[(command - kFirstRankCommand) / kRankCommands];
        const std::uint32_t field = (command - kFirstRankCommand) % kRankCommands;
        float f = 0.0f;
        std::int32_t i = 0;
        const bool isFloat = field == RANK_TURN_SPEED || field == RANK_MASS || field == RANK_ACCURACY ||
                             field == RANK_BURST_TIME;
        // A value that cannot be read as the field's type is skipped, and the rank keeps what it
        // had.
        if (isFloat ? !e.GetFloat(&f) : !e.GetInt32(&i)) {
            continue;
        }
        switch (field) {
        case RANK_TURN_SPEED: rank.turnSpeed = f * 0.01f; break;
        case RANK_MASS: rank.mass = f; break;
        case RANK_TOUGH: rank.tough = i; break;
        case RANK_ACCURACY: rank.accuracy = f; break;
        // Out of range either way, the rank carries nothing.
        case RANK_WEAPON_TYPE: rank.weaponType = i < 0 || i > kHighestWeaponType ? kEnemyNoWeapon : i; break;
        case RANK_FAST: rank.fast = i; break;
        case RANK_BURST_TIME: rank.burstTime = f; break;
        // The outfit bytes pick models and textures: kept within their sets.
        case RANK_FACE: rank.outfit[ENEMY_OUTFIT_FACE] = Bounded(i, 0, kEnemyOutfitFaceMax); break;
        case RANK_BODY_OUTFIT: rank.outfit[ENEMY_OUTFIT_BODY] = Bounded(i, 0, kEnemyOutfitBodyMax); break;
        case RANK_HAT: rank.outfit[ENEMY_OUTFIT_HAT] = Bounded(i - 1, -1, 127); break;
        default:
            // Fields 10 to 19 land here and fill outfit bytes 3 to 12, the last of the 13. Adding
            // a field to a rank's run would push this index past the array.
            rank.outfit[ENEMY_OUTFIT_FIRST_ATTACHMENT + (field - RANK_FIRST_ATTACHMENT)] = i != 0 ? 0 : -1;
            break;
        }
    }
}
