/*
 * Writes three packets that are tied together purely by behaviour names: the trigger names the
 * counter, the counter names the check, and the check names the guard behaviour. No entity refers
 * to another's id, so a name changed in one packet but not in the others breaks the chain.
 */
#include "samplecomradedown.h"

#include "levelwriter.h"

namespace sample {

const char *const kComradeDownBehaviour = "_enemyComradeDown";
const char *const kComradeDownEvent = "iMsgComradeDown";
const char *const kWatchBrokenEvent = "iMsgWatchBroken";

namespace {

// The count name appears in all three packets: as the trigger's successor, as the counter's own
// name and as the counter the check reads.
const char kCountBehaviour[] = "_enemyComradeCount";
const char kCheckBehaviour[] = "_enemyComradeCheck";
const char kGuardBehaviour[] = "_enemyGuard";

} // namespace

// Takes three consecutive ids, so a firstId of 5480 uses 5480 to 5482, which the level's other
// entities must leave free.
void AddComradeDownChain(LevelWriter &level, std::int32_t firstId) {
    level.CreateEntity(PacketWriter()
                           .Class("trigger")
                           .Id(firstId + SAMPLE_COMRADE_TRIGGER)
                           .Class("trigger")
                           .Text(0, kComradeDownBehaviour)
                           .Text(1, kComradeDownEvent)
                           .Text(2, kCountBehaviour)
                           .Finish());
    level.CreateEntity(PacketWriter()
                           .Class("AiCounter")
                           .Id(firstId + SAMPLE_COMRADE_COUNTER)
                           .Class("AiCounter")
                           .Text(0, kCountBehaviour)
                           .Text(1, kCheckBehaviour)
                           .Finish());
    // Text 3 names the counter whose total is held against the threshold in command 4.
    level.CreateEntity(PacketWriter()
                           .Class("ifTrigger")
                           .Id(firstId + SAMPLE_COMRADE_CHECK)
                           .Class("ifTrigger")
                           .Text(0, kCheckBehaviour)
                           .Text(1, kWatchBrokenEvent)
                           .Text(2, kGuardBehaviour)
                           .Text(3, kCountBehaviour)
                           .Int(4, kWatchBrokenSightings)
                           .Finish());
}

} // namespace sample
