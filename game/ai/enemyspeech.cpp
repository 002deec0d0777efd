// What the enemies shout: the cue lists resolved to sound ids, the ring of
// recent cues that keeps one category from being heard twice in a row, and
// the sounds of hits and deaths.
#include "enemy.h"
#include "enemycombat.h"
#include "fwlog.h"
#include "fwmath.h"
#include "gamesound.h"

namespace {

// Picks a sound for a speech category and plays it at the enemy, unless a recent shout holds it
// back. EnemyResolveSpeech has to run first: until an id is filled in, its cue reads -1 and Say
// drops it. EnemySay maps the category to a list and picks a cue, then Say checks the enemy's own
// pause and the ring. The cue lists, the ring and the third grenade cue's timer are shared by all
// enemies, so one enemy's shout can silence another's.
constexpr int kRingSize = 16;
constexpr std::uint32_t kRepeatMs = 3500;
constexpr float kSpeechPauseSeconds = 3.0f;
constexpr int kSpeechSoundCategory = 3;
constexpr int kLongestList = 7;

// Rows are indexed by the ENEMY_CUES_ constants, so their order must match. The extra column
// leaves room for the null name that ends even a list of seven, and EnemyResolveSpeech stops on
// that name alone.
SoundIdEntry cueLists[ENEMY_CUE_LIST_COUNT][kLongestList + 1] = {
    {{"Enemy Hit 1", -1}, {"Enemy Hit 2", -1}, {"Enemy Death 1", -1}, {"Enemy Death 2", -1},
     {"Enemy Death 3", -1}, {"Enemy Death 4", -1}, {"Enemy Death 5", -1}, {nullptr, -1}},
    {{"ENVO_fireinthehole1", -1}, {"ENVO_fireinthehole2", -1}, {"ENVO_fireinthehole3", -1}, {nullptr, -1}},
    {{"ENVO_grenade1", -1}, {"ENVO_grenade2", -1}, {"ENVO_grenade3", -1}, {"ENVO_grenade4", -1}, {nullptr, -1}},
    {{"ENVO_takehimdown1", -1}, {"ENVO_takehimdown2", -1}, {"ENVO_takehimdown3", -1}, {"ENVO_takehimdown4", -1},
     {nullptr, -1}},
    {{"ENVO_gogogo1", -1}, {"ENVO_gogogo2", -1}, {"ENVO_gogogo3", -1}, {nullptr, -1}},
    {{"ENVO_takecover1", -1}, {"ENVO_takecover2", -1}, {"ENVO_takecover3", -1}, {nullptr, -1}},
    {{"ENVO_getdown1", -1}, {"ENVO_getdown2", -1}, {"ENVO_getdown3", -1}, {"ENVO_getdown4", -1}, {nullptr, -1}},
    {{"ENVO_contact1", -1}, {"ENVO_contact2", -1}, {"ENVO_contact3", -1}, {"ENVO_contact4", -1},
     {"ENVO_contact5", -1}, {nullptr, -1}},
    {{"ENVO_there1", -1}, {"ENVO_there2", -1}, {"ENVO_there3", -1}, {"ENVO_there4", -1}, {nullptr, -1}},
    {{"ENVO_Blind1", -1}, {"ENVO_Blind2", -1}, {"ENVO_Blind3", -1}, {nullptr, -1}},
    {{"ENVO_Taunt1", -1}, {"ENVO_Taunt2", -1}, {"ENVO_Taunt3", -1}, {nullptr, -1}},
    {{"ENVO_Injured1", -1}, {"ENVO_Injured2", -1}, {"ENVO_Injured3", -1}, {nullptr, -1}},
    {{"ENVO_Surrender1", -1}, {"ENVO_Surrender2", -1}, {"ENVO_Surrender3", -1}, {nullptr, -1}},
    {{"ENVO_securethebody1", -1}, {"ENVO_securethebody2", -1}, {"ENVO_securethebody3", -1}, {nullptr, -1}},
    {{"ENVO_mandown1", -1}, {"ENVO_mandown2", -1}, {"ENVO_mandown3", -1}, {"ENVO_mandown4", -1},
     {"ENVO_mandown5", -1}, {nullptr, -1}},
};

// The cue list each speech category draws from (-1: none; category 10 has
// no list). Category 14 says one fixed cue of the grenade list.
constexpr int kCategoryCount = 15;
// Categories 1 and 14 share the grenade list but count as different in the ring, so neither holds
// the other back.
constexpr int kCategoryList[kCategoryCount] = {
    ENEMY_CUES_FIRE_IN_THE_HOLE, ENEMY_CUES_GRENADE,     ENEMY_CUES_TAKE_HIM_DOWN, ENEMY_CUES_GO_GO_GO,
    ENEMY_CUES_TAKE_COVER,       ENEMY_CUES_GET_DOWN,    ENEMY_CUES_CONTACT,       ENEMY_CUES_THERE,
    ENEMY_CUES_BLIND,            ENEMY_CUES_TAUNT,       -1,                       ENEMY_CUES_INJURED,
    ENEMY_CUES_SURRENDER,        ENEMY_CUES_SECURE_THE_BODY, ENEMY_CUES_GRENADE,
};
constexpr int kShitCategory = 14;
constexpr int kShitCue = 2;
constexpr std::uint32_t kThirdGrenadeCuePauseMs = 120000;
std::uint32_t thirdGrenadeCueMs = 0;
// Needed because a time of 0 cannot mean "not yet": without the flag the cue would be refused
// while the clock is at 120000 or less.
bool thirdGrenadeCueUsed = false;

struct RingEntry {
    std::int32_t category;
    std::uint32_t timeMs;
};
// EnemySay passes on 14 different categories and each can have one entry inside the repeat window,
// so with 16 slots its shouts never overwrite an entry that still blocks.
RingEntry ring[kRingSize] = {};
int ringNext = 0;
// A zeroed ring would read as category 0 spoken at time 0, so Say clears it before its first use.
bool ringCleared = false;

int ListLength(int list) {
    int n = 0;
    while (n < kLongestList && cueLists[list][n].name != nullptr) {
        ++n;
    }
    return n;
}

int PlayAtEnemy(int soundId, const Vector3 *position) {
    RzV3d at = {position->x, position->y, position->z};
    return PlaySoundByIdInCategory(soundId, &at, kSpeechSoundCategory, 1.0f, 0);
}

} // namespace

// Sounds here go through these two pointers, so both can be replaced without touching the callers.
bool (*EnemySoundEnabled)() = SoundIsEnabled;
int (*EnemyPlaySound)(int soundId, const Vector3 *position) = PlayAtEnemy;

void EnemyPlayNamedSound(const char *name, const Vector3 &at) {
    if (EnemySoundEnabled()) {
        EnemyPlaySound(SoundGetId(name), &at);
    }
}

void EnemyResolveSpeech() {
    for (int list = 0; list < ENEMY_CUE_LIST_COUNT; ++list) {
        for (int k = 0; cueLists[list][k].name != nullptr; ++k) {
            cueLists[list][k].id = -1;
        }
        ResolveSoundIdList(cueLists[list], 0);
    }
}

// A bad index gives -1, the same as an unresolved cue, so callers have one value to test.
int EnemyCue(int list, int k) {
    if (list < 0 || list >= ENEMY_CUE_LIST_COUNT || k < 0 || k >= ListLength(list)) {
        return -1;
    }
    return cueLists[list][k].id;
}

void EnemySetCue(int list, int k, int soundId) {
    if (list >= 0 && list < ENEMY_CUE_LIST_COUNT && k >= 0 && k < ListLength(list)) {
        cueLists[list][k].id = soundId;
    }
}

// An n above the list's length makes some draws silent: with n = 5 on a list of three, k = 3 and 4
// give -1.
int EnemyRandomCue(int list, int n) {
    if (n <= 0) {
        return -1;
    }
    return EnemyCue(list, RandWrapper() % n);
}

// A true answer also starts the pause, so ask only when the cue will be used. Taken at 10000, it
// is refused up to and including 130000.
bool EnemyTakeThirdGrenadeCue() {
    const std::uint32_t now = EnemyClockMs();
    if (thirdGrenadeCueUsed && now - thirdGrenadeCueMs <= kThirdGrenadeCuePauseMs) {
        return false;
    }
    thirdGrenadeCueUsed = true;
    thirdGrenadeCueMs = now;
    return true;
}

int EnemyGrenadeWarningCue() {
    const int n = ListLength(ENEMY_CUES_GRENADE);
    // A refused third cue is drawn again, which ends because the list's other cues need no
    // permission.
    for (;;) {
        const int k = RandWrapper() % n;
        if (k != kShitCue || EnemyTakeThirdGrenadeCue()) {
            return EnemyCue(ENEMY_CUES_GRENADE, k);
        }
    }
}

void EnemyClearSpeechRing() {
    for (RingEntry &entry : ring) {
        entry = {-1, 0};
    }
    ringNext = 0;
    ringCleared = true;
}

void Cenemy1::Say(std::int32_t category, int soundId) {
    if (!ringCleared) {
        EnemyClearSpeechRing();
    }
    // Checked before the ring is written, so a missing cue or a pausing enemy does not block the
    // category for others.
    if (soundId == -1 || speechPause > 0.0f) {
        return;
    }
    const std::uint32_t now = EnemyClockMs();
    for (const RingEntry &entry : ring) {
        // Spoken at 10000, a category is blocked through 13499 and free at 13500. The unsigned
        // difference stays right when the clock wraps.
        if (entry.category == category && now - entry.timeMs < kRepeatMs) {
            return;
        }
    }
    ring[ringNext] = {category, now};
    ringNext = (ringNext + 1) % kRingSize;
    speechPause = kSpeechPauseSeconds;
    // With sound off the ring slot and the pause are already taken, and speechHandle keeps its old
    // value.
    if (EnemySoundEnabled()) {
        speechHandle = EnemyPlaySound(soundId, &position);
    }
}

void EnemySay(Cenemy1 *enemy, int category) {
    if (enemy == nullptr) {
        return;
    }
    const int list = category >= 0 && category < kCategoryCount ? kCategoryList[category] : -1;
    if (list < 0) {
        LogPrintf(LOG_WARNING, "Cenemy1: no speech of category %d", category);
        return;
    }
    const int cue = category == kShitCategory ? EnemyCue(list, kShitCue) : EnemyRandomCue(list, ListLength(list));
    enemy->Say(category, cue);
}
