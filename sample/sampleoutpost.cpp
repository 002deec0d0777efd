// The outpost on the east side of the course (see sampleoutpost.h).
#include "sampleoutpost.h"

#include "sampleenemies.h"
#include "samplelocomotion.h"

namespace sample {

const float kOutpostGun[3] = {62.0f, kCourseGround, kCourseZ + 250.0f};
const float kOutpostWakeCentre[3] = {62.0f, kCourseGround + 10.0f, kCourseZ + 157.0f};
const float kOutpostWakeHalf[3] = {20.0f, 25.0f, 15.0f};
const float kOutpostAlarmCentre[3] = {48.0f, kCourseGround + 10.0f, kCourseZ + 180.0f};
const float kOutpostAlarmHalf[3] = {4.0f, 25.0f, 5.0f};
const float kOutpostRemovalCentre[3] = {48.0f, kCourseGround + 10.0f, kCourseZ + 250.0f};
const float kOutpostRemovalHalf[3] = {4.0f, 25.0f, 6.0f};
const float kOutpostTalker[3] = {70.0f, kCourseGround, kCourseZ + 194.0f};
const float kOutpostSignaller[3] = {78.0f, kCourseGround, kCourseZ + 194.0f};
const float kOutpostTalkCover[3] = {60.0f, kCourseGround, kCourseZ + 186.0f};

namespace {

constexpr float kPi = 3.14159265f;
// The gun's seat lies this far behind its pivot (its "CStationaryWeapon"
// command 12), on the side away from the barrel.
constexpr float kSeatBehind = 1.5f;

// The ranks' fields: command 5 + 20 × rank + field.
constexpr std::uint32_t RankCommand(std::int32_t rank, std::uint32_t field) {
    return 5 + 20 * static_cast<std::uint32_t>(rank) + field;
}
enum RankField : std::uint32_t {
    RANK_TOUGH = 2,
    RANK_WEAPON = 4,
    RANK_FAST = 5,
    RANK_FACE = 7,
    RANK_OUTFIT = 8,
    RANK_HAT = 9,        // 0 none, n hat variant n − 1
    RANK_ATTACHMENT = 10,  // 10 to 19: attachments 3 to 12, 0 hidden
};

// The outpost's own ranks (kOutpostFirstRank on), dressed apart: outfit,
// face and hat differ, the third has its first attachment hidden, and the
// first (the gunner's) carries the rifle. The course's enemies keep ranks 0
// to 3 as the course's ranking made them, so the outpost changes nothing of
// their fight. The rest of these ranks comes from the course's ranking,
// which is read first (a later ranking changes only the fields it names);
// they fight as the course's ranks do: neither tough nor fast.
Bytes OutpostRanks(std::int32_t id) {
    PacketWriter p;
    p.Class("enemyRanking").Id(id).Class("enemyRanking");
    const struct {
        std::int32_t outfit, face, hat;
    } looks[] = {{1, 1, 1}, {2, 2, 2}, {3, 3, 0}};
    std::int32_t rank = kOutpostFirstRank;
    for (const auto &look : looks) {
        p.Int(RankCommand(rank, RANK_OUTFIT), look.outfit)
            .Int(RankCommand(rank, RANK_FACE), look.face)
            .Int(RankCommand(rank, RANK_HAT), look.hat)
            .Int(RankCommand(rank, RANK_TOUGH), 0)
            .Int(RankCommand(rank, RANK_FAST), 0);
        ++rank;
    }
    p.Int(RankCommand(kOutpostFirstRank + 2, RANK_ATTACHMENT), 0);
    p.Int(RankCommand(kOutpostGunnerRank, RANK_WEAPON), 3);
    return p.Finish();
}

// A box entity over centre ± half: the hidden crate scaled by the half
// sizes over 50 (the boxes read their size that way).
Bytes BoxPlacement(const float (&centre)[3], const float (&half)[3]) {
    const float rows[4][3] = {{half[0] / 50.0f, 0, 0}, {0, half[1] / 50.0f, 0}, {0, 0, half[2] / 50.0f},
                              {centre[0], centre[1], centre[2]}};
    return PlacementRows(rows);
}

struct OutpostEnemy {
    OutpostEntity entity;
    float x, z;
    std::int32_t rank;
    const char *strategy;   // null: the enemy's own, which names nothing
    const char *behaviour;  // the first one
};

// Where the vaulter's block stands, turned half round: its far side is +z,
// away from where the hero comes in (and where the grenades he draws land).
const float kBlock[3] = {62.0f, kCourseGround, kCourseZ + 225.0f};

void AddOutpostBehaviours(LevelWriter &level, std::int32_t firstId) {
    std::int32_t id = firstId;
    auto named = [&](const char *cls, const char *name) {
        PacketWriter p;
        p.Class(cls).Id(id++).Class(cls).Text(0, name);
        return p;
    };
    level.CreateEntity(named("toweapon", "_outpostManGun").Text(1, kOutpostGunName).Finish());
    // Changing strategy on sighting: from calm to fighting, with a grenade.
    level.CreateEntity(named("changeStrategy", "_outpostToFight")
                           .Text(1, "_outpostFight")
                           .Text(2, "_outpostGrenade")
                           .Finish());
    // A throw at 30 degrees, strength 20 (×10), grenade type 0 (14).
    level.CreateEntity(named("throwgrenade", "_outpostGrenade")
                           .Text(1, "_enemyStandAndShoot")
                           .Float(2, 30.0f)
                           .Float(4, 20.0f)
                           .Int(5, 0)
                           .Finish());
    level.CreateEntity(named("roll", "_outpostRoll").Text(1, "_enemyStandAndShoot").Finish());
    level.CreateEntity(named("changeCoverGroup", "_outpostRegroup").Text(1, kOutpostRegroupGroup).Text(2, "_enemyStand").Finish());
    // The gun butt reaches 15 units.
    level.CreateEntity(named("bash", "_outpostBash").Text(1, "_enemyStandAndShoot").Float(2, 15.0f).Finish());
    level.CreateEntity(named("panic", "_outpostPanic").Text(1, "_enemyStand").Finish());
    // The vault over the block: the behaviour holds the block's own copy.
    level.CreateEntity(PacketWriter()
                           .Class("vault")
                           .Id(id++)
                           .Class("CSystemCommands")
                           .Text(0, "desert-crate")
                           .Raw(1, TurnedPlacement(kBlock[0], kBlock[1], kBlock[2], kPi))
                           .Class("vault")
                           .Text(0, "_outpostVault")
                           .Text(1, "_enemyAlert")
                           .Finish());
    level.CreateEntity(named("changeStrategy", "_outpostRaise").Text(1, "_enemyWatch").Text(2, "_enemyAlert").Finish());
    level.CreateEntity(named("playersPet", "_outpostPet").Float(1, 3.0f).Int(2, 0).Float(3, 3.0f).Finish());
    level.CreateEntity(named("inSuspension", "_outpostSuspend").Finish());
    // The talk: one dialog (gesture 1), then the talker's promotion and on
    // to the best cover of any group; the attack signal (gesture 6) and back
    // to what the signaller did before it; the ceasefire (gesture 4) for
    // good.
    level.CreateEntity(named("idle", "_outpostTalk").Int(2, 1).Int(3, 1).Text(4, "_outpostPromote").Finish());
    level.CreateEntity(
        named("changeRank", "_outpostPromote").Int(1, kOutpostPromotedRank).Text(2, "_enemySupercover").Finish());
    level.CreateEntity(named("idle", "_outpostSignal").Int(2, 6).Int(3, 1).Text(4, "_outpostBack").Finish());
    level.CreateEntity(named("lastBehavior", "_outpostBack").Finish());
    level.CreateEntity(named("idle", "_outpostSurrender").Int(2, 4).Finish());
    // "speech" takes no name: nothing asks for it.
    level.CreateEntity(PacketWriter().Class("speech").Id(id++).Class("speech").Finish());
}

void AddOutpostStrategies(LevelWriter &level, std::int32_t firstId) {
    std::int32_t id = firstId;
    auto strategy = [&](const char *name) {
        PacketWriter p;
        p.Class("strategy").Id(id++).Class("strategy").Text(0, name).Float(4, 10.0f);
        return p;
    };
    // Commands by stimulus: 2 behaviour done, 7 hero spotted, 9 hit; 35 and
    // 36 the alarm and what it asks for.
    level.CreateEntity(strategy("_outpostCalm")
                           .Text(7, "_outpostToFight")
                           .Text(35, kOutpostAlarmEvent)
                           .Text(36, "_outpostGrenade")
                           .Finish());
    level.CreateEntity(strategy("_outpostFight")
                           .Text(2, "_enemyStandAndShoot")
                           .Text(9, "_outpostRoll")
                           .Text(35, kOutpostAlarmEvent)
                           .Text(36, "_outpostGrenade")
                           .Finish());
    level.CreateEntity(strategy("_outpostMelee").Text(7, "_outpostBash").Text(9, "_outpostPanic").Finish());
    level.CreateEntity(strategy("_outpostFollow").Text(7, "_outpostPet").Finish());
    // Sighting the hero switches the sleeper off; the alarm brings it back
    // as a watcher.
    level.CreateEntity(strategy("_outpostSleeper")
                           .Text(7, "_outpostSuspend")
                           .Text(35, kOutpostAlarmEvent)
                           .Text(36, "_outpostRaise")
                           .Finish());
}

} // namespace

void AddOutpost(LevelWriter &level, std::int32_t firstId) {
    level.CreateEntity(OutpostRanks(firstId + OUTPOST_RANKS));
    // The minigun, its barrel toward the start (the model's −z unturned),
    // answering the gunner's query; it turns 60 degrees each way.
    level.CreateEntity(PacketWriter()
                           .Class("CStationaryWeapon")
                           .Id(firstId + OUTPOST_GUN)
                           .Class("CSystemCommands")
                           .Text(0, "turret-hero-minigun")
                           .Raw(1, TurnedPlacement(kOutpostGun[0], kOutpostGun[1], kOutpostGun[2], 0.0f))
                           .Class("CStationaryWeapon")
                           .Text(0, kOutpostGunName)
                           .Int(1, 12)
                           .Float(6, 20.0f)
                           .Float(7, -15.0f)
                           .Float(8, -60.0f)
                           .Float(9, 60.0f)
                           .Float(11, 5.0f)
                           .Float(12, kSeatBehind)
                           .Finish());
    const OutpostEnemy enemies[] = {
        {OUTPOST_GUNNER, kOutpostGun[0], kOutpostGun[2] + kSeatBehind, kOutpostGunnerRank, nullptr, "_outpostManGun"},
        {OUTPOST_GRENADIER, 50.0f, kCourseZ + 230.0f, kOutpostFirstRank + 1, "_outpostCalm", "_enemyStand"},
        {OUTPOST_BASHER, 78.0f, kCourseZ + 210.0f, kOutpostFirstRank + 1, "_outpostMelee", "_outpostRegroup"},
        {OUTPOST_VAULTER, 62.0f, kCourseZ + 205.0f, kOutpostFirstRank + 2, nullptr, "_outpostVault"},
        {OUTPOST_PET, 70.0f, kCourseZ + 215.0f, kOutpostFirstRank, "_outpostFollow", "_enemyStand"},
        {OUTPOST_SLEEPER, 76.0f, kCourseZ + 235.0f, kOutpostFirstRank + 2, "_outpostSleeper", "_enemyStand"},
        {OUTPOST_TALKER, kOutpostTalker[0], kOutpostTalker[2], kOutpostFirstRank + 1, nullptr, "_outpostTalk"},
        {OUTPOST_SIGNALLER, kOutpostSignaller[0], kOutpostSignaller[2], kOutpostFirstRank + 1, nullptr,
         "_enemyAlertAWhile"},
    };
    for (const OutpostEnemy &e : enemies) {
        PacketWriter p;
        p.Class("Cenemy1")
            .Id(firstId + e.entity)
            .Class("CSystemCommands")
            .Raw(1, TurnedPlacement(e.x, kCourseGround, e.z, kPi))
            .Class("Cenemy1")
            .Text(0, kOutpostWakeEvent)
            .Text(2, kOutpostCoverGroup)
            .Int(3, e.rank)
            .Text(5, e.behaviour)
            .Int(11, 1)
            .Int(12, 1)
            .Float(17, kSampleEnemyHearing);
        if (e.strategy != nullptr) {
            p.Text(4, e.strategy);
        }
        // The grenadier carries two grenades of the first kind to throw.
        if (e.entity == OUTPOST_GRENADIER) {
            p.Int(10, 2).Int(25, 0).Int(26, 2);
        }
        // The talker's dialog announces its end; the signaller answers it.
        if (e.entity == OUTPOST_TALKER) {
            p.Text(29, kOutpostTalkDoneEvent);
        }
        if (e.entity == OUTPOST_SIGNALLER) {
            p.Text(18, kOutpostTalkDoneEvent).Text(19, "_outpostSignal");
        }
        p.Class("strategy").Float(17, 30.0f);
        // Its own strategy: the hero within 40 (stimulus 11) makes the
        // signaller give up; it keeps the hero in mind 10 s (a hero not
        // sensed for longer counts only within 20).
        if (e.entity == OUTPOST_SIGNALLER) {
            p.Float(4, 10.0f).Text(18, "_outpostSurrender");
        }
        level.CreateEntity(p.Finish());
    }
    // The talker's cover, facing the course, in a group of its own.
    level.CreateEntity(PacketWriter()
                           .Class("cover")
                           .Id(firstId + OUTPOST_COVER)
                           .Class("CSystemCommands")
                           .Text(0, "cover-marker")
                           .Raw(1, TurnedPlacement(kOutpostTalkCover[0], kOutpostTalkCover[1], kOutpostTalkCover[2],
                                                   kPi))
                           .Class("cover")
                           .Text(0, kOutpostTalkCoverGroup)
                           .Int(1, 0)
                           .Finish());
    level.CreateEntity(PacketWriter()
                           .Class("boxTrigger")
                           .Id(firstId + OUTPOST_WAKE_BOX)
                           .Class("CSystemCommands")
                           .Text(0, "desert-crate")
                           .Raw(1, BoxPlacement(kOutpostWakeCentre, kOutpostWakeHalf))
                           .Int(4, 1)
                           .Class("boxTrigger")
                           .Text(0, kOutpostWakeEvent)
                           .Int(2, 1)
                           .Finish());
    level.CreateEntity(PacketWriter()
                           .Class("boxTrigger")
                           .Id(firstId + OUTPOST_ALARM_BOX)
                           .Class("CSystemCommands")
                           .Text(0, "desert-crate")
                           .Raw(1, BoxPlacement(kOutpostAlarmCentre, kOutpostAlarmHalf))
                           .Int(4, 1)
                           .Class("boxTrigger")
                           .Text(0, kOutpostAlarmEvent)
                           .Int(2, 1)
                           .Finish());
    // Off until the outpost wakes.
    level.CreateEntity(PacketWriter()
                           .Class("enemyRemovalBox")
                           .Id(firstId + OUTPOST_REMOVAL_BOX)
                           .Class("CSystemCommands")
                           .Text(0, "desert-crate")
                           .Raw(1, BoxPlacement(kOutpostRemovalCentre, kOutpostRemovalHalf))
                           .Int(4, 1)
                           .Class("enemyRemovalBox")
                           .Int(0, 0)
                           .Text(1, kOutpostWakeEvent)
                           .Finish());
    // The block the vaulter goes over, 8 wide, 4 high and 2 deep.
    const float block[4][3] = {{4.0f, 0, 0}, {0, 2.0f, 0}, {0, 0, 1.0f}, {kBlock[0], kBlock[1] + 2.0f, kBlock[2]}};
    level.CreateEntity(PacketWriter()
                           .Class("CEntity")
                           .Id(firstId + OUTPOST_BLOCK)
                           .Class("CSystemCommands")
                           .Text(0, "desert-crate")
                           .Raw(1, PlacementRows(block))
                           .Finish());
    AddOutpostBehaviours(level, firstId + OUTPOST_BEHAVIOURS);
    AddOutpostStrategies(level, firstId + OUTPOST_STRATEGIES);
}

} // namespace sample
