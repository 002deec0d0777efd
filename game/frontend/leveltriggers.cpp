/*
 * Turns packets of level data into entities and enemy behaviours that listen for game events and
 * send others. The registrations tie class names to creator functions, and ApplyCommands then
 * fills each object from its own section of a packet. Boxes and chain reactions do their work on
 * the RunTick event and are subscribed to it only while switched on, so the subscription is what
 * starts and stops them. The behaviours at the end act when an enemy enters them and hand it
 * straight on to the next behaviour.
 */
#include "leveltriggers.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <new>

#include "bacamera.h"
#include "baclump.h"
#include "baframe.h"
#include "commandpacket.h"
#include "commandpacketreader.h"
#include "enemyinterface.h"
#include "entityclassregistration.h"
#include "frameloop.h"
#include "fwlog.h"
#include "fwmath.h"
#include "gameevents.h"
#include "heroservices.h"
#include "placementbox.h"
#include "systemcommands.h"

namespace {

// The creators use the non-throwing new, so a failed allocation comes back as a null pointer and
// not as an exception.
CCommandHandler *CreateBoxTrigger(const CCommandPacket &packet) { return new (std::nothrow) boxTrigger(packet); }
CCommandHandler *CreateEnemyRemovalBox(const CCommandPacket &packet) {
    return new (std::nothrow) enemyRemovalBox(packet);
}
CCommandHandler *CreateChainReaction(const CCommandPacket &packet) {
    return new (std::nothrow) CChainReaction(packet);
}
CCommandHandler *CreateTrigger(const CCommandPacket &) { return new (std::nothrow) trigger(); }
CCommandHandler *CreateAiCounter(const CCommandPacket &) { return new (std::nothrow) AiCounter(); }
CCommandHandler *CreateIfTrigger(const CCommandPacket &) { return new (std::nothrow) ifTrigger(); }

// The creators are not called directly here; these objects hand them over with their class names
// while the program's static objects are constructed.
const CEntityClassRegistration boxTriggerRegistration("boxTrigger", CreateBoxTrigger);
const CEntityClassRegistration enemyRemovalBoxRegistration("enemyRemovalBox", CreateEnemyRemovalBox);
const CEntityClassRegistration chainReactionRegistration("CChainReaction", CreateChainReaction);
const CEntityClassRegistration triggerRegistration("trigger", CreateTrigger);
const CEntityClassRegistration aiCounterRegistration("AiCounter", CreateAiCounter);
const CEntityClassRegistration ifTriggerRegistration("ifTrigger", CreateIfTrigger);

// Mixes two points: x and z come from the hero's position, the height from his target point. A
// position of (10, 0, 5) with a target at (10.2, 1.3, 5.1) gives (10, 1.3, 5). Without a hero it
// returns 0 and leaves both outputs alone.
int HeroTestPoint(float point[3], int *crouching) {
    if (!HeroPresent()) {
        return 0;
    }
    Vector3 position = {0.0f, 0.0f, 0.0f};
    GetHeroPosition(&position);
    Vector3 chest = position;
    HeroGetTargetPoint(0, &chest);
    point[0] = position.x;
    point[1] = chest.y;
    point[2] = position.z;
    *crouching = HeroIsCrouching();
    return 1;
}

// Gives the camera's place in the world, or false with the point untouched when there is no camera
// or it has no frame.
bool CameraPoint(float point[3]) {
    RzFrame *frame = MainCamera ? RzCameraFrame(MainCamera) : nullptr;
    if (!frame) {
        return false;
    }
    const RzAffineMatrix *m = RzFrameWorldMatrix(frame);
    point[0] = m->pos.x;
    point[1] = m->pos.y;
    point[2] = m->pos.z;
    return true;
}

// Builds the clump's box from the system commands: the box follows command
// 1 (the matrix), command 4 hides the clump.
void ApplyBoxSystemCommands(RzClumpModel *clump, const CCommandPacket &packet, TriggerBox *box) {
    if (!clump) {
        return;
    }
    // This has to come first: the loop below reads the box from the clump's frame, which must
    // already hold the packet's matrix.
    ApplySystemCommandsToClump(clump, packet);
    for (CCommandPacketReader r(packet, "CSystemCommands"); !r.AtEnd(); r.Next()) {
        const std::uint32_t command = r.GetEntry().GetCommand();
        RzFrame *frame = RzClumpModelFrame(clump);
        if (command == SYSTEM_MATRIX && frame) {
            box->SetFromMatrix(*RzFrameModellingMatrix(frame));
        } else if (command == SYSTEM_HIDDEN) {
            SetClumpVisible(clump, false);
        }
    }
}

void SetRunTick(CGameEventListener *listener, std::uint32_t *runTickId, bool on) {
    if (on) {
        SubscribeGameEventByName(listener, runTickId, "RunTick");
    } else {
        UnsubscribeGameEvent(listener, runTickId);
    }
}

// The value starts at 0, which is the result if the entry leaves it unset.
std::int32_t EntryInt(const CCommandEntry &entry) {
    std::int32_t value = 0;
    entry.GetInt32(&value);
    return value;
}

// Only looks the id up and subscribes to nothing. It serves ids that are sent or passed on; events
// to listen for go through ResubscribeGameEventByName.
std::uint32_t EntryEventId(const CCommandEntry &entry) {
    std::uint32_t id = 0;
    GameEventIdFromName(&id, entry.GetString());
    return id;
}

} // namespace

// boxTrigger::Tick gets the hero's point through this pointer, so another function can take the
// place of HeroTestPoint. It is called without a null check and must always be set.
int (*BoxTriggerHeroPoint)(float point[3], int *crouching) = HeroTestPoint;

void TriggerBox::SetFromMatrix(const RzAffineMatrix &m) { BoxFromPlacement(m, minimum, maximum); }

// The faces belong to the box: with a range of 0 to 10, 10 is inside and 10.01 is not. The negated
// test also puts a NaN coordinate outside.
bool TriggerBox::Contains(const float point[3]) const {
    for (int i = 0; i < 3; ++i) {
        if (!(point[i] >= minimum[i] && point[i] <= maximum[i])) {
            return false;
        }
    }
    return true;
}

// ---- the box entities ----

TriggerBoxEntity::TriggerBoxEntity(const CCommandPacket &packet) {
    clump_ = CreateClumpInWorldFromPacket(packet, this);
}

TriggerBoxEntity::~TriggerBoxEntity() {
    // The subscriptions hold a pointer to this object, so they have to end before it goes.
    // boxTrigger drops its query event in its own destructor, which runs before this one.
    for (std::uint32_t *id : {&enableId_, &disableId_, &runTickId_}) {
        UnsubscribeGameEvent(this, id);
    }
    DestroyClumpAndClear(&clump_);
}

void TriggerBoxEntity::ApplyBoxCommands(const CCommandPacket &packet) {
    ApplyBoxSystemCommands(clump_, packet, &box_);
}

// Returns early when nothing changes, so repeated enable events neither subscribe to the tick
// twice nor call OnSwitched again. OnSwitched runs while enabled_ still has its old value.
void TriggerBoxEntity::SetBoxEnabled(bool on) {
    if (on == (enabled_ != 0)) {
        return;
    }
    OnSwitched();
    enabled_ = on ? 1 : 0;
    SetRunTick(this, &runTickId_, on);
}

void TriggerBoxEntity::SetSwitchEvent(bool on, const char *name) {
    ResubscribeGameEventByName(this, on ? &enableId_ : &disableId_, name);
}

// Tells the caller whether the event was one of the two switches. Id 0 is refused first, as it
// would match a switch id that is 0; if both switches share one event, it enables.
bool TriggerBoxEntity::ApplySwitchEvent(std::uint32_t id) {
    if (id == 0 || (id != enableId_ && id != disableId_)) {
        return false;
    }
    SetBoxEnabled(id == enableId_);
    return true;
}

// ---- boxTrigger ----

boxTrigger::~boxTrigger() { UnsubscribeGameEvent(this, &queryId_); }

void boxTrigger::ApplyCommands(const CCommandPacket &packet) {
    // The box is set before the trigger's own commands, so an enable command in the same packet
    // starts ticking with the new box.
    ApplyBoxCommands(packet);
    for (CCommandPacketReader r(packet, "boxTrigger"); !r.AtEnd(); r.Next()) {
        const CCommandEntry &entry = r.GetEntry();
        switch (entry.GetCommand()) {
        case BOX_TRIGGER_ENTER_EVENT: enterId_ = EntryEventId(entry); break;
        case BOX_TRIGGER_LEAVE_EVENT: leaveId_ = EntryEventId(entry); break;
        case BOX_TRIGGER_ENABLED: SetBoxEnabled(EntryInt(entry) != 0); break;
        case BOX_TRIGGER_ENABLE_EVENT: SetSwitchEvent(true, entry.GetString()); break;
        case BOX_TRIGGER_DISABLE_EVENT: SetSwitchEvent(false, entry.GetString()); break;
        case BOX_TRIGGER_QUERY_EVENT: ResubscribeGameEventByName(this, &queryId_, entry.GetString()); break;
        case BOX_TRIGGER_CROUCH_BLOCK: crouchBlock_ = EntryInt(entry) != 0 ? 1 : 0; break;
        case BOX_TRIGGER_CAMERA_MODE: cameraMode_ = EntryInt(entry); break;
        default: break;
        }
    }
}

void boxTrigger::Tick() {
    float point[3] = {0.0f, 0.0f, 0.0f};
    int crouching = 0;
    // Without a point to test, inside_ stays as it was: a hero who disappears inside the box
    // causes no leave event.
    if (cameraMode_ ? !CameraPoint(point) : !BoxTriggerHeroPoint(point, &crouching)) {
        return;
    }
    const bool in = box_.Contains(point);
    // Events are sent on crossings only: ticks that find the point out, in, in and out send one
    // enter on the second and one leave on the fourth.
    if (in && !inside_) {
        // inside_ stays 0 for a crouching hero, so the test repeats on each tick and the enter
        // event follows once he stands up in the box. Crouching after that changes nothing.
        if (!cameraMode_ && crouchBlock_ && crouching) {
            return;
        }
        inside_ = 1;
        SendGameEvent(&enterId_, nullptr);
    } else if (!in && inside_) {
        inside_ = 0;
        SendGameEvent(&leaveId_, nullptr);
    }
}

void boxTrigger::OnGameEvent(const std::uint32_t *eventId, void *data) {
    const std::uint32_t id = eventId ? *eventId : 0;
    if (id == 0) {
        return;
    }
    if (IsTick(id)) {
        // A switch event is used up before the query is looked at. The asker gets a pointer to the
        // live box, not a copy, so it is good only as long as this entity exists.
        Tick();
    } else if (!ApplySwitchEvent(id) && id == queryId_ && data) {
        // The answer is a full pointer: the asker's word is pointer-sized.
        *static_cast<const TriggerBox **>(data) = &box_;
    }
}

// ---- enemyRemovalBox ----

void enemyRemovalBox::ApplyCommands(const CCommandPacket &packet) {
    ApplyBoxCommands(packet);
    for (CCommandPacketReader r(packet, "enemyRemovalBox"); !r.AtEnd(); r.Next()) {
        const CCommandEntry &entry = r.GetEntry();
        switch (entry.GetCommand()) {
        case ENEMY_REMOVAL_BOX_ENABLED: SetBoxEnabled(EntryInt(entry) != 0); break;
        case ENEMY_REMOVAL_BOX_ENABLE_EVENT: SetSwitchEvent(true, entry.GetString()); break;
        case ENEMY_REMOVAL_BOX_DISABLE_EVENT: SetSwitchEvent(false, entry.GetString()); break;
        default: break;
        }
    }
}

void enemyRemovalBox::OnGameEvent(const std::uint32_t *eventId, void *) {
    const std::uint32_t id = eventId ? *eventId : 0;
    // Events other than the tick can only be switches. On each tick while enabled, the enemies
    // whose position lies in the box are removed.
    if (!IsTick(id)) {
        ApplySwitchEvent(id);
        return;
    }
    // The lambda captures nothing, so the box reaches it through the untyped pointer given as the
    // last argument.
    RemoveEnemiesWhere(
        [](const Vector3 &p, const void *box) {
            const float point[3] = {p.x, p.y, p.z};
            return static_cast<const TriggerBox *>(box)->Contains(point);
        },
        &box_);
}

// ---- CChainReaction ----

bool ChainListRead(const char *text, ChainList *list) {
    // The old list is freed first, so reading again replaces it, and the struct must hold null or
    // owned pointers on entry. An empty text counts as success and leaves an empty list.
    ChainListFree(list);
    if (!text || !*text) {
        return true;
    }
    // Counts the separators plus one, the most entries there can be. The text "a;1\nb\nc;2.5"
    // makes room for three but fills two, because the part without a semicolon is skipped; endTime
    // becomes 2.5.
    std::int32_t parts = 1;
    for (const char *c = text; *c; ++c) {
        if (*c == '\n' || *c == '\f') {
            ++parts;
        }
    }
    list->ids = static_cast<std::uint32_t *>(MemAlloc(sizeof(std::uint32_t) * static_cast<std::size_t>(parts)));
    list->times = static_cast<float *>(MemAlloc(sizeof(float) * static_cast<std::size_t>(parts)));
    if (!list->ids || !list->times) {
        ChainListFree(list);
        LogPrintf(LOG_ERROR, "CChainReaction: no memory for %d entries\n", static_cast<int>(parts));
        return false;
    }
    std::memset(list->ids, 0, sizeof(std::uint32_t) * static_cast<std::size_t>(parts));
    std::memset(list->times, 0, sizeof(float) * static_cast<std::size_t>(parts));
    list->count = parts;
    const char *part = text;
    for (;;) {
        std::size_t length = std::strcspn(part, "\n\f");
        // The search stops at the part's end, so a part without a semicolon cannot pick up the one
        // of the next part.
        const char *semicolon = static_cast<const char *>(std::memchr(part, ';', length));
        if (semicolon) {
            char name[100];
            // Names longer than 99 characters are cut to fit the buffer with its terminator.
            std::size_t nameLength = static_cast<std::size_t>(semicolon - part);
            if (nameLength > sizeof name - 1) {
                nameLength = sizeof name - 1;
            }
            std::memcpy(name, part, nameLength);
            name[nameLength] = '\0';
            // The number ends at the part's end, not at the text's.
            char number[64];
            std::size_t numberLength = static_cast<std::size_t>(part + length - (semicolon + 1));
            if (numberLength > sizeof number - 1) {
                numberLength = sizeof number - 1;
            }
            std::memcpy(number, semicolon + 1, numberLength);
            number[numberLength] = '\0';
            GameEventIdFromName(&list->ids[list->entries], name);
            // atof gives 0 for a part without a readable number, which makes its event due on the
            // first tick that moves the timer.
            list->times[list->entries] = static_cast<float>(std::atof(number));
            // The end is the last entry's time, not the largest, so the times have to rise through
            // the text. With "a;5\nb;1" the run ends soon after 1 and neither a nor b behind it is
            // sent.
            list->endTime = list->times[list->entries];
            ++list->entries;
        }
        // The terminator is checked before stepping on, since the step skips the separator and
        // would otherwise leave the text.
        if (part[length] == '\0') {
            break;
        }
        part += length + 1;
    }
    return true;
}

void ChainListFree(ChainList *list) {
    MemFree(list->ids);
    MemFree(list->times);
    *list = {};
}

CChainReaction::CChainReaction(const CCommandPacket &) {}

CChainReaction::~CChainReaction() {
    for (std::uint32_t *id : {&startId_, &stopId_, &runTickId_}) {
        UnsubscribeGameEvent(this, id);
    }
    ChainListFree(&list_);
}

void CChainReaction::SetRunning(bool on) {
    running_ = on ? 1 : 0;
    SetRunTick(this, &runTickId_, on);
}

void CChainReaction::ApplyCommands(const CCommandPacket &packet) {
    for (CCommandPacketReader r(packet, "CChainReaction"); !r.AtEnd(); r.Next()) {
        const CCommandEntry &entry = r.GetEntry();
        switch (entry.GetCommand()) {
        case CHAIN_REACTION_START_EVENT: ResubscribeGameEventByName(this, &startId_, entry.GetString()); break;
        case CHAIN_REACTION_STOP_EVENT: ResubscribeGameEventByName(this, &stopId_, entry.GetString()); break;
        case CHAIN_REACTION_TEXT:
            // next_ is an index into the old list, so it and the timer restart together with the
            // new text. A reaction that is running goes on with the new list from its start.
            timer_ = 0.0f;
            next_ = 0;
            ChainListRead(entry.GetString(), &list_);
            break;
        case CHAIN_REACTION_RUNNING: SetRunning(EntryInt(entry) != 0); break;
        default: break;
        }
    }
}

void CChainReaction::OnGameEvent(const std::uint32_t *eventId, void *) {
    const std::uint32_t id = eventId ? *eventId : 0;
    if (id == 0) {
        return;
    }
    if (id == startId_) {
        if (!running_) {
            SetRunning(true);
        }
    } else if (id == stopId_) {
        // The timer and the next entry stay: a later start goes on from there.
        if (running_) {
            SetRunning(false);
        }
    } else if (id == runTickId_) {
        // The end is tested before the time moves on, so the last entries still go out. With an
        // end of 1.0 and frames of 0.4, the timer reaches 1.2 on the third tick and sends them;
        // the fourth tick rewinds and stops the run.
        if (timer_ > list_.endTime) {
            timer_ = 0.0f;
            next_ = 0;
            SetRunning(false);
            return;
        }
        timer_ += FrameTime;
        // A long frame can make several entries due at once; they are all sent in this tick, in
        // list order. The loop stops at the first entry that is not due yet.
        while (next_ < list_.entries && list_.times[next_] < timer_) {
            const std::uint32_t event = list_.ids[next_++];
            SendGameEvent(&event, nullptr);
        }
    }
}

// ---- trigger, AiCounter, ifTrigger ----

BehaviourTrigger::~BehaviourTrigger() { AiBehaviourClearName(this); }

// One reader serves the three behaviours: the section name and the command numbers are members,
// which is why this is a chain of ifs and not a switch. Commands it does not know go to
// ApplyOwnCommand, where ifTrigger reads its counter and threshold.
void BehaviourTrigger::ApplyCommands(const CCommandPacket &packet) {
    for (CCommandPacketReader r(packet, section_); !r.AtEnd(); r.Next()) {
        const CCommandEntry &entry = r.GetEntry();
        const std::uint32_t command = entry.GetCommand();
        if (command == nameCommand_) {
            AiBehaviourSetName(this, entry.GetString());
        } else if (command == eventCommand_) {
            eventId_ = EntryEventId(entry);
        } else if (command == nextCommand_) {
            nextId_ = EntryEventId(entry);
        } else {
            ApplyOwnCommand(entry);
        }
    }
}

// Ends the Enter of all three behaviours, so an enemy only passes through them, and its 0 is their
// result.
int BehaviourTrigger::SwitchToNext(Cenemy1 *enemy) {
    SwitchBehaviourById(enemy, nextId_);
    return 0;
}

int trigger::Enter(Cenemy1 *enemy) {
    SendGameEvent(&eventId_, nullptr);
    return SwitchToNext(enemy);
}

AiCounter::~AiCounter() { tag_ = 0; }

// The count belongs to the behaviour and not to an enemy: two enemies entering once each give 2.
int AiCounter::Enter(Cenemy1 *enemy) {
    ++count_;
    return SwitchToNext(enemy);
}

void ifTrigger::ApplyOwnCommand(const CCommandEntry &entry) {
    switch (entry.GetCommand()) {
    case IF_TRIGGER_COUNTER: counterId_ = EntryEventId(entry); break;
    case IF_TRIGGER_THRESHOLD: threshold_ = EntryInt(entry); break;
    default: break;
    }
}

int ifTrigger::Enter(Cenemy1 *enemy) {
    AiBehaviourQuery query;
    // The counter is found by sending its name as an event; the answer has to be in query by the
    // time the call returns, as it is read right after.
    SendGameEvent(&counterId_, &query);
    // Whatever behaviour answers the name is read only when it is a counter.
    const AiCounter *counter = dynamic_cast<const AiCounter *>(query.answer);
    if (counter && counter->Tag() == AiCounter::kTag) {
        // Reaching the threshold is enough, and the event repeats: with a threshold of 3, a count
        // of 2 sends nothing, while 3, 4 and later counts send it on each entry. The enemy moves
        // on in either case.
        if (counter->Count() >= threshold_) {
            SendGameEvent(&eventId_, nullptr);
        }
    } else if (query.answer) {
        LogPrintf(LOG_WARNING, "ifTrigger: the behaviour named as its counter is no AiCounter\n");
    }
    return SwitchToNext(enemy);
}
