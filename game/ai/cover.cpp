// The cover markers: their geometry, their scoring in cover searches and the
// script of an enemy whose behaviour is a cover.
#include "cover.h"

#include <cmath>
#include <new>

#include "baclump.h"
#include "baframe.h"
#include "baworobj.h"
#include "behaviouractions.h"
#include "colllasthit.h"
#include "collisionworld.h"
#include "commandpacketreader.h"
#include "enemy.h"
#include "entityclassregistration.h"
#include "frameloop.h"
#include "fwlog.h"
#include "fysxqueries.h"
#include "gameevents.h"
#include "gamepi.h"
#include "heroface.h"
#include "wrapangle.h"
#include "navgrid.h"
#include "plcore/bamatrix.h"
#include "scripttask.h"
#include "systemcommands.h"

namespace {

enum CoverCommand : std::uint32_t {
    COVER_NAME = 0,
    COVER_KIND = 1,
    COVER_SIDE_2 = 2,
    COVER_TOP = 3,
    COVER_SIDE_1 = 4,
    COVER_ANNOUNCE_EVENT = 5,
    COVER_ARRIVAL_EVENT = 6,
    COVER_STORED_WORD = 7,
    COVER_SIDE_OFFSET = 8,
};

// The kinds from crouch cover to flat cover hide behind the scenery ahead of
// the marker: their stand point keeps back from it.
bool CoverHidesBehindScenery(CoverKind kind) { return kind <= CoverKind::FlatCover; }

// Counted in frames. FrameStep offsets it by each cover's serial, so the grid lookups of many
// covers are spread out instead of falling on one frame.
constexpr std::uint32_t kCoverCellLookupPeriod = 128;
constexpr std::uint32_t kCoverRecentHitMs = 8000;
// The penalties are added to a squared distance, so each compares to its square root in units:
// 40000 weighs like a walk of 200 units from zero, 90000 like 300, 10000 like 100 and 250000 like
// 500.
constexpr float kCoverRecentHitPenalty = 40000.0f;
constexpr float kCoverFacingWeight = 10000.0f;
constexpr float kCoverNoLineOfFirePenalty = 90000.0f;
constexpr float kCoverNotHiddenPenalty = 10000.0f;
constexpr float kCoverBehindPenalty = 250000.0f;
constexpr float kCoverAroundTarget = 4.0f;
// A prone cover fires only at targets this far either side of its facing.
constexpr float kProneCoverHalfAngle = 45.0f * kPi / 180.0f;

// Links the covers in order of creation through their own previous and next pointers; the list
// doesn't own them. The count hands out serials and isn't lowered when a single cover goes.
struct CoverList {
    cover *first = nullptr;
    cover *last = nullptr;
    std::int32_t created = 0;
};

CoverList &Covers() {
    // Built on first use, so it exists before the first cover links itself in, whatever the order
    // of static initialisation.
    static CoverList list;
    return list;
}

CCommandHandler *CreateCover(const CCommandPacket &packet) {
    cover *made = new (std::nothrow) cover(packet);
    if (made != nullptr) {
        made->ApplyCommands(packet);
    }
    return made;
}

const CEntityClassRegistration coverRegistration("cover", CreateCover);

// The eight points kCoverAroundTarget from the target at its height, every 45
// degrees.
void PointsAroundTarget(const Vector3 &target, Vector3 *out) {
    // The diagonal points need 4 * 0.7071 = 2.83 on both axes to lie at the same distance of 4 as
    // the straight ones.
    const float diagonal = kCoverAroundTarget * 0.70710678f;
    const float dx[8] = {kCoverAroundTarget, diagonal, 0.0f, -diagonal, -kCoverAroundTarget, -diagonal, 0.0f, diagonal};
    const float dz[8] = {0.0f, diagonal, kCoverAroundTarget, diagonal, 0.0f, -diagonal, -kCoverAroundTarget, -diagonal};
    for (int i = 0; i < 8; ++i) {
        out[i] = {target.x + dx[i], target.y, target.z + dz[i]};
    }
}

// No static object or world triangle lies between the points.
bool CoverLineClear(const Vector3 &from, const Vector3 &to) {
    Vector3 a = from;
    Vector3 b = to;
    FysxLineQuery query;
    query.Init(&a, &b, FYSX_QUERY_WORLD | FYSX_QUERY_STATIC, 0);
    return !FysxQueryLine(&query);
}

// The target sees the point, from where it stands or from a step around.
bool PointExposedTo(const Vector3 &point, const Vector3 &target) {
    // The direct line is tried first, so an open point costs one query and a hidden one all nine.
    if (CoverLineClear(target, point)) {
        return true;
    }
    Vector3 around[8];
    PointsAroundTarget(target, around);
    for (const Vector3 &from : around) {
        if (CoverLineClear(from, point)) {
            return true;
        }
    }
    return false;
}

// Fights while the enemy has this cover as its cover point, and otherwise walks it there and
// claims the cover. Losing the cover point sends the script back to walking. The loop has no yield
// of its own, so giving the frame back rests on the calls it makes.
void CoverScript(Cenemy1 *enemy, void *data) {
    cover *self = static_cast<cover *>(data);
    for (;;) {
        if (enemy->coverPoint == self) {
            self->NoteUsed(EnemyClockMs());
            EnemyFightFromCover(enemy, self->fightTime);
            continue;
        }
        while (enemy->coverPoint != self) {
            EnemyGoToPoint(enemy, self->StandPoint(), 1);
            const Vector3 here = enemy->position;
            if (self->ApproachStep(enemy, &here) != 0) {
                // Another enemy may have taken the cover during the walk. It is then not claimed,
                // and the inner loop tries again.
                if (self->holder == nullptr || self->holder == enemy) {
                    self->Claim(enemy);
                }
            } else {
                // ApproachStep sets no status when it finds a route through the grid, so the walk
                // is marked as under way here.
                enemy->movementStatus = ENEMY_MOVE_PATH;
            }
        }
    }
}

} // namespace

CoverQuery *CoverQueryOf(void *data) { return static_cast<CoverQuery *>(AiLookupOf(data, AI_LOOKUP_COVER)); }

cover::cover(const CCommandPacket &packet) {
    marker_ = CloneClumpFromPacket(packet, this);
    if (marker_ == nullptr) {
        enabled = 0;
        LogPrintf(LOG_WARNING, "cover: no marker model; the cover is disabled\n");
    } else if (RzBspWorld *world = RzClumpModelOwningWorld(marker_)) {
        // Withdrawn from the world but kept, because the marker's matrix gives the cover its
        // position, facing and right axis.
        RzBspWorldWithdrawClump(world, marker_);
    }
    CoverList &list = Covers();
    // Serves as this cover's frame offset for the grid lookup in FrameStep.
    serial = list.created++;
    previous_ = list.last;
    if (list.last != nullptr) {
        list.last->next_ = this;
    } else {
        list.first = this;
    }
    list.last = this;
    GameEventIdFromName(&runTickId_, "RunTick");
    // The destructor unsubscribes with the same cast, so both calls pass the same base pointer.
    SubscribeGameEvent(static_cast<AiBehaviour *>(this), &runTickId_);
}

cover::~cover() {
    CoverList &list = Covers();
    (previous_ != nullptr ? previous_->next_ : list.first) = next_;
    (next_ != nullptr ? next_->previous_ : list.last) = previous_;
    // Once the last cover is gone the serials start from 0 again for the next ones.
    if (list.first == nullptr) {
        list.created = 0;
    }
    UnsubscribeGameEvent(static_cast<AiBehaviour *>(this), &runTickId_);
    AiBehaviourClearName(this);
    // Enemies keep a plain pointer to their cover, which would dangle after this. Clearing it also
    // makes a CoverScript comparison with this cover fail.
    for (Cenemy1 *enemy = TheEnemies.firstEnemy; enemy != nullptr; enemy = enemy->NextEnemy()) {
        if (enemy->coverPoint == this) {
            enemy->coverPoint = nullptr;
        }
    }
    DestroyClumpAndClear(&marker_);
}

void cover::ApplyCommands(const CCommandPacket &packet) {
    if (marker_ != nullptr) {
        ApplySystemCommandsToClump(marker_, packet);
        // The commands are already applied to the model; this second pass only finds out whether a
        // matrix was among them. Without one, the position and all that was derived from it stay
        // as they are.
        for (CCommandPacketReader r(packet, "CSystemCommands"); !r.AtEnd(); r.Next()) {
            if (r.GetEntry().GetCommand() != SYSTEM_MATRIX) {
                continue;
            }
            position = ToVector3(RzFrameWorldMatrix(RzClumpModelFrame(marker_))->pos);
            // The grid has to be loaded before the position can be snapped to it.
            NavGridLoad(Collision().CollisionWorld);
            NavSnapToGrid(&position);
            // The cell and the spots belong to the old position, so both are dropped and worked
            // out again later. Enabling here gives a cover that was switched off at its old place
            // another chance.
            navCell = nullptr;
            spotCount = 0;
            enabled = 1;
        }
    }
    for (CCommandPacketReader r(packet, "cover"); !r.AtEnd(); r.Next()) {
        const CCommandEntry &e = r.GetEntry();
        std::int32_t value = 0;
        float real = 0.0f;
        const char *text = e.GetString();
        switch (e.GetCommand()) {
        case COVER_NAME:
            if (text != nullptr) {
                AiBehaviourSetName(this, text);
            }
            break;
        case COVER_KIND:
            if (e.GetInt32(&value)) {
                // Prepare uses the kind as an index into a table of kCoverKindCount heights, so a
                // value out of range must not be stored.
                if (value >= 0 && value < kCoverKindCount) {
                    kind = value;
                } else {
                    LogPrintf(LOG_WARNING, "cover: kind %d is not 0 to 7; kept %d\n", static_cast<int>(value),
                              static_cast<int>(kind));
                }
                spotCount = 0;
            }
            break;
        case COVER_SIDE_2:
        case COVER_TOP:
        case COVER_SIDE_1:
            if (e.GetInt32(&value)) {
                (e.GetCommand() == COVER_SIDE_2 ? side2 : e.GetCommand() == COVER_TOP ? top : side1) = value;
                spotCount = 0;
            }
            break;
        case COVER_ANNOUNCE_EVENT:
            if (text != nullptr) {
                GameEventIdFromName(&announceEventId, text);
                // Lets FrameStep send the new event once, even if an earlier one has already gone
                // out.
                announced = 0;
            }
            break;
        case COVER_ARRIVAL_EVENT:
            if (text != nullptr) {
                GameEventIdFromName(&arrivalEventId, text);
            }
            break;
        case COVER_STORED_WORD:
            e.GetInt32(&storedWord);
            break;
        case COVER_SIDE_OFFSET:
            if (e.GetFloat(&real)) {
                // The command's value is in tens of units: 1.5 becomes an offset of 15.
                sideOffset = real * 10.0f;
            }
            break;
        default:
            break;
        }
    }
    // Has the last word, so that no command leaves a cover without a marker enabled.
    if (marker_ == nullptr) {
        enabled = 0;
    }
}

Vector3 cover::GetFacing() const {
    if (marker_ == nullptr) {
        return {0.0f, 0.0f, 1.0f};
    }
    return ToVector3(RzFrameWorldMatrix(RzClumpModelFrame(marker_))->at);
}

Vector3 cover::GetRight() const {
    if (marker_ == nullptr) {
        return {1.0f, 0.0f, 0.0f};
    }
    return ToVector3(RzFrameWorldMatrix(RzClumpModelFrame(marker_))->right);
}

void cover::AddSpot(const Vector3 &base, const Vector3 &fire, std::int32_t spot) {
    // At most four spots: the ones past them are dropped.
    if (spotCount >= kCoverMaxSpots) {
        return;
    }
    spotBase[spotCount] = base;
    spotFire[spotCount] = fire;
    spotKind[spotCount] = spot;
    ++spotCount;
}

void cover::Prepare() {
    // Zero also means "not built yet" to SpotCount and FrameStep, so setting spotCount to 0
    // anywhere is how a rebuild is asked for.
    spotCount = 0;
    if (marker_ == nullptr) {
        return;
    }
    const Vector3 forward = GetFacing();
    const Vector3 right = GetRight();
    Vector3 s = position;
    const CoverKind kind = Kind();
    if (CoverHidesBehindScenery(kind)) {
        Vector3 end = s + forward * 10.0f;
        if (CollClipLineToScenery(&s, &end) != 0) {
            const Vector3 direction = (end - s).Normalized();
            // The stand point is measured back from the scenery, not forward from the marker. With
            // a wall 8 units ahead it moves 2 units forward, or 5 for StandCover; with a wall 4
            // units ahead the others move 2 units back.
            s = end - direction * (kind == CoverKind::StandCover ? 3.0f : 6.0f);
        }
    } else if (kind == CoverKind::FirePoint) {
        // A fire point stands exactly at its position with one spot; the side and top flags and
        // the drop to the ground don't apply to it.
        standPoint = s;
        AddSpot(position, s, COVER_SPOT_TOP);
        return;
    }
    struct Side {
        std::int32_t flag;
        float sign;
        // Side 1 lies along the right axis and side 2 against it, which the sign expresses in the
        // offsets below.
        std::int32_t spot;
    } const sides[2] = {{side1, 1.0f, COVER_SPOT_RIGHT}, {side2, -1.0f, COVER_SPOT_LEFT}};
    for (const Side &side : sides) {
        if (side.flag == 0) {
            continue;
        }
        Vector3 base = s;
        Vector3 fire = s;
        if (CoverHidesBehindScenery(kind)) {
            // Only the firing position leans out; the base stays behind the scenery. With the
            // stand point at the origin and right along +x, the two sides fire from (10, 7, 0) and
            // (-10, 7, 0).
            fire = s + right * (10.0f * side.sign);
            fire.y += 7.0f;
        } else if (kind == CoverKind::OpenPoint || kind == CoverKind::LowPoint) {
            // Here the enemy itself moves to the side, and fires from 15 units above that place.
            base = s + right * (sideOffset * side.sign);
            fire = base;
            fire.y += 15.0f;
        } else if (kind == CoverKind::ProneCover) {
            // Each side flag of a prone cover adds two spots. With both set the four places are
            // full, and the top spot below is dropped by AddSpot.
            AddSpot(s, s, COVER_SPOT_TOP);
        }
        AddSpot(base, fire, side.spot);
    }
    if (top != 0 && kind != CoverKind::StandCover) {
        Vector3 fire = s;
        std::int32_t spot = COVER_SPOT_TOP;
        if (kind != CoverKind::ProneCover) {
            fire.y += 15.0f;
        }
        // These two kinds report their top spot as a left one, so a caller can't tell it from a
        // real left spot by its kind.
        if (kind == CoverKind::FlatCover || kind == CoverKind::OpenPoint) {
            spot = COVER_SPOT_LEFT;
        }
        AddSpot(s, fire, spot);
    }
    // Down onto the ground below the stand point.
    const Vector3 from = {s.x, s.y + 15.0f, s.z};
    // The line starts 15 units above the stand point, so ground a little higher than it is found
    // as well. At a height of 2 it runs from 17 down to -13.
    Vector3 ground = {s.x, s.y - 15.0f, s.z};
    CollClipLineToScenery(&from, &ground);
    static const float kPeekHeight[kCoverKindCount] = {5.0f, 5.0f, 15.0f, 15.0f, 15.0f, 10.0f, 0.0f, 0.0f};
    standPoint = ground;
    peekPoint = ground;
    // The member is named explicitly because the local kind of type CoverKind hides it, and the
    // index has to be the plain integer.
    peekPoint.y += kPeekHeight[this->kind];
}

int cover::SpotCount() {
    // Builds the spots on first need. A cover that yields none runs Prepare again on each call,
    // until Answer or FrameStep disables it.
    if (spotCount == 0) {
        Prepare();
    }
    return spotCount;
}

std::int32_t cover::GetSpot(Vector3 *out, int i) {
    // The range test goes through SpotCount, which fills the arrays before they are read. On
    // failure the output is left untouched.
    if (i < 0 || i >= SpotCount()) {
        return COVER_SPOT_NONE;
    }
    *out = spotBase[i];
    return spotKind[i];
}

std::int32_t cover::GetSpotPoint(Vector3 *out, int i) {
    if (i < 0 || i >= SpotCount()) {
        return COVER_SPOT_NONE;
    }
    *out = spotFire[i];
    return spotKind[i];
}

void cover::SetSpotPoint(const Vector3 *point, int i) {
    if (i >= 0 && i < SpotCount()) {
        // Holds only until the next Prepare, which computes every firing position anew.
        spotFire[i] = *point;
    }
}

std::int32_t cover::TargetSide(const Vector3 *target) {
    // Besides testing for spots, SpotCount makes sure that peekPoint has been computed before it
    // is used below.
    if (enabled == 0 || SpotCount() == 0) {
        lastShield = COVER_SHIELD_BEHIND;
        return lastShield;
    }
    // A negative dot product puts the target behind the cover: facing (0, 0, 1) with a target 10
    // units back gives -10. The line queries are then skipped.
    if ((*target - peekPoint).Dot(GetFacing()) < 0.0f) {
        lastShield = COVER_SHIELD_BEHIND;
    } else {
        lastShield = PointExposedTo(peekPoint, *target) ? COVER_SHIELD_EXPOSED : COVER_SHIELD_HIDDEN;
    }
    return lastShield;
}

int cover::CanShootFrom(const Vector3 *target) {
    if (enabled == 0) {
        return 0;
    }
    lastTarget = *target;
    // Called before the prone test because it may run Prepare, which sets the standPoint used
    // there.
    const int count = SpotCount();
    if (Kind() == CoverKind::ProneCover) {
        const Vector3 forward = GetFacing();
        const Vector3 toTarget = *target - standPoint;
        // Both headings are measured from +z toward +x. Their difference has to be wrapped, or a
        // facing of 170 degrees and a target at -170 would differ by 340 instead of 20.
        const float angle = WrapAngle(std::atan2(toTarget.x, toTarget.z) - std::atan2(forward.x, forward.z));
        if (std::fabs(angle) > kProneCoverHalfAngle) {
            return 0;
        }
    }
    Vector3 around[8];
    PointsAroundTarget(*target, around);
    // The lines start at the points around the target, not at the target itself, so small steps of
    // the target are allowed for. One clear line out of up to 32 is enough.
    for (const Vector3 &from : around) {
        for (int i = 0; i < count; ++i) {
            if (CollLineBlocked(&from, &spotFire[i], 0) == 0) {
                return 1;
            }
        }
    }
    return 0;
}

void cover::NoteHolderHit(std::uint32_t ms) {
    lastHitTime = ms;
    // Needed beside the time, because a stamp of 0 alone couldn't be told from never having been
    // hit.
    holderWasHit = true;
}

void cover::Answer(CoverQuery *query) {
    if (enabled == 0) {
        return;
    }
    // A lookup by name wants the cover itself, so scores and holders don't count and a held cover
    // is returned too. An earlier answer isn't checked for: a later cover with the same id
    // replaces it.
    if (query->firstMatch) {
        query->result = this;
        return;
    }
    // A held cover is out for everybody, including the enemy that holds it.
    if (holder != nullptr || query->position == nullptr || query->target == nullptr) {
        return;
    }
    if (SpotCount() == 0) {
        enabled = 0;
        return;
    }
    const float distance = (*query->position - standPoint).LengthSquared();
    float time = 0.0f;
    if (holderWasHit) {
        // Either way round: the stamps are unsigned and wrap.
        const std::uint32_t since = EnemyClockMs() - lastHitTime;
        // A hit at 4000 ms seen at 10500 gives 6500 and is penalised. A stamp 5 ms ahead of the
        // clock wraps to a huge value, but its negation is 5 and counts as recent too.
        if (since < kCoverRecentHitMs || 0u - since < kCoverRecentHitMs) {
            time = kCoverRecentHitPenalty;
        }
    }
    // The terms still to come can't be negative, so a cover already beaten here can't win. Leaving
    // now saves the line queries and the route search.
    if (distance + time >= query->bestScore) {
        return;
    }
    const Vector3 toHero = (HeroModelPosition() - standPoint).Normalized();
    // The squared difference of two unit vectors runs from 0 to 4: facing the hero costs nothing,
    // facing sideways 20000 and facing away 40000.
    const float facing = (toHero - GetFacing()).LengthSquared() * kCoverFacingWeight;
    const int lineOfFire = CanShootFrom(query->target);
    float penalty = lineOfFire != 0 ? 0.0f : kCoverNoLineOfFirePenalty;
    const std::int32_t shield = TargetSide(query->target);
    if (shield != COVER_SHIELD_HIDDEN) {
        penalty += kCoverNotHiddenPenalty;
    }
    if (shield == COVER_SHIELD_BEHIND) {
        // Comes on top of the penalty above, so a target behind costs 260000 in all and an exposed
        // peek point 10000.
        penalty += kCoverBehindPenalty;
    }
    const float total = distance + time + facing + penalty;
    // Written as a negation so that a total that is not a number is rejected too. On a tie the
    // earlier cover stays.
    if (!(total < query->bestScore)) {
        return;
    }
    Vector3 goal = position;
    Vector3 start = *query->position;
    Vector3 first, second;
    // The route is searched last, for covers that would otherwise win. One that can't be reached
    // leaves the query's best answer unchanged.
    NavCell *cell = NavFindNextStep(&goal, &start, &first, &second, query->navHint, navCell);
    if (cell == nullptr) {
        return;
    }
    // The whole answer is written together after the last test, so the query never mixes the data
    // of two covers.
    query->firstCell = cell;
    query->waypoints[0] = first;
    query->waypoints[1] = second;
    query->lineOfFire = lineOfFire;
    query->shield = shield;
    query->bestScore = total;
    query->result = this;
}

void cover::FrameStep() {
    if (enabled == 0) {
        return;
    }
    if (spotCount == 0) {
        Prepare();
        if (spotCount == 0) {
            enabled = 0;
            LogPrintf(LOG_WARNING, "cover: no firing spot at (%g, %g, %g); the cover is disabled\n", position.x, position.y,
                      position.z);
            return;
        }
    }
    if (announced == 0 && announceEventId != 0) {
        // Raised before the event is sent, so a handler that leads back here can't have it sent
        // twice.
        announced = 1;
        SendGameEvent(&announceEventId, this);
    }
    // A cover with serial 5 looks on frames 5, 133, 261 and so on until its cell is known. Failing
    // once disables it until a new matrix arrives.
    if (navCell == nullptr && (FrameCounter - static_cast<std::uint32_t>(serial)) % kCoverCellLookupPeriod == 0) {
        Vector3 at = position;
        navCell = NavCellAt(&at);
        if (navCell == nullptr) {
            enabled = 0;
            LogPrintf(LOG_WARNING, "cover: (%g, %g, %g) lies off the navigation grid; the cover is disabled\n", position.x,
                      position.y, position.z);
        }
    }
}

void cover::OnGameEvent(const std::uint32_t *eventId, void *data) {
    if (*eventId == runTickId_) {
        FrameStep();
        return;
    }
    // An unnamed cover has no id to match, and the zero test keeps an empty event from reaching
    // it. Otherwise the cover's own id is the event that searches send.
    if (*eventId == 0 || *eventId != BehaviourId()) {
        return;
    }
    if (CoverQuery *query = CoverQueryOf(data)) {
        Answer(query);
    }
}

void cover::Run(Cenemy1 *enemy) {
    if (TargetSide(&enemy->targetPoint) == COVER_SHIELD_HIDDEN && (holder == nullptr || holder == enemy)) {
        enemy->StartBehaviourScript(CoverScript, this);
        return;
    }
    // Only the enemy's side of the link is cut; a hold on this cover remains until Release or
    // EnemyReleaseCover clears it.
    enemy->coverPoint = nullptr;
    enemy->ReactToStimulus(ENEMY_STIMULUS_COVER_CHECK, nullptr);
}

void cover::Claim(Cenemy1 *enemy) {
    // Takes the cover over without asking, so a caller that must respect another holder tests for
    // one first, as CoverScript does.
    holder = enemy;
    if (enemy != nullptr) {
        enemy->coverPoint = this;
    }
}

void cover::Release(Cenemy1 *enemy) {
    // The two halves of the link are tested separately, because either can exist without the
    // other. For an enemy that has neither, nothing changes, which EnemyReleaseCover relies on
    // when it goes through every cover.
    if (holder == enemy) {
        holder = nullptr;
    }
    if (enemy != nullptr && enemy->coverPoint == this) {
        enemy->coverPoint = nullptr;
    }
}

int cover::ApproachStep(Cenemy1 *enemy, const Vector3 *at) {
    Vector3 here = position;
    // With the cover in the enemy's own cell no route is needed, and the last leg runs straight
    // from here to the stand point.
    if (enemy->navCell != nullptr && NavIsInCell(enemy->navCell, &here)) {
        const float dx = standPoint.x - at->x;
        const float dz = standPoint.z - at->z;
        if (dx * dx + dz * dz < kEnemyArrivedSquared) {
            enemy->movementStatus = ENEMY_MOVE_IDLE;
            return 1;
        }
        enemy->waypoints[0] = *at;
        enemy->waypoints[1] = standPoint;
        enemy->movementStatus = ENEMY_MOVE_LAST_LEG;
        return 0;
    }
    // The route leads to the marker's position on the grid; the stand point becomes the goal only
    // once the enemy is in that cell.
    enemy->destination = position;
    Vector3 from = *at;
    NavCell *cell = NavFindNextStep(&enemy->destination, &from, &enemy->waypoints[0], &enemy->waypoints[1],
                                    enemy->navCell, navCell);
    if (cell != nullptr) {
        enemy->navCell = cell;
    } else {
        enemy->movementStatus = ENEMY_MOVE_NO_PATH;
    }
    return 0;
}

cover *FirstCover() { return Covers().first; }

cover *FindBestCover(const Vector3 *position, const Vector3 *target, NavCell *navHint, std::uint32_t groupId,
                     CoverQuery *query, Cenemy1 *enemy, NavCell **outCell, Vector3 *outFirst, Vector3 *outSecond) {
    CoverQuery local;
    // The query isn't cleared, so a caller that passes the same one for several groups keeps the
    // best cover over all of them.
    CoverQuery *q = query != nullptr ? query : &local;
    q->position = position;
    q->target = target;
    q->navHint = navHint;
    q->enemy = enemy;
    if (groupId != 0) {
        // The covers write their answers into the query while the event is being sent, and the
        // result is read right after. Group 0 asks nobody.
        SendGameEvent(&groupId, q);
    }
    if (q->result != nullptr) {
        if (outCell != nullptr) {
            *outCell = q->firstCell;
        }
        if (outFirst != nullptr) {
            *outFirst = q->waypoints[0];
        }
        if (outSecond != nullptr) {
            *outSecond = q->waypoints[1];
        }
    }
    return q->result;
}

cover *FindBestCoverAnyGroup(const Vector3 *position, const Vector3 *target, Cenemy1 *enemy) {
    CoverQuery query;
    query.position = position;
    query.target = target;
    query.enemy = enemy;
    query.navHint = enemy != nullptr ? enemy->navCell : nullptr;
    // Asks the covers directly instead of through an event, so unnamed ones take part too.
    for (cover *c = FirstCover(); c != nullptr; c = c->NextCover()) {
        c->Answer(&query);
    }
    return query.result;
}

cover *FindCoverById(std::uint32_t id) {
    if (id == 0) {
        return nullptr;
    }
    CoverQuery query;
    // Makes a cover answer with no position or target given. A disabled cover doesn't answer, so
    // its id finds nothing.
    query.firstMatch = true;
    SendGameEvent(&id, &query);
    return query.result;
}

namespace {

// The cover the enemy holds as its cover point, when it is one in the list.
cover *HeldCover(const Cenemy1 *enemy) {
    if (enemy == nullptr || enemy->coverPoint == nullptr) {
        return nullptr;
    }
    // The pointer is only compared with the covers in the list and never followed, so one that
    // matches none of them does no harm.
    for (cover *c = FirstCover(); c != nullptr; c = c->NextCover()) {
        if (c == enemy->coverPoint) {
            return c;
        }
    }
    return nullptr;
}

} // namespace

void CoverNoteHolderHit(Cenemy1 *enemy) {
    if (cover *c = HeldCover(enemy)) {
        c->NoteHolderHit(EnemyClockMs());
    }
}

void EnemyReleaseCover(Cenemy1 *enemy) {
    if (enemy == nullptr) {
        return;
    }
    if (cover *c = HeldCover(enemy)) {
        c->Release(enemy);
    }
    // A cover that stopped being the enemy's cover point while it kept
    // holding it (its target moved round the cover) is let go too, so that
    // no cover stays held by an enemy that died or went.
    for (cover *c = FirstCover(); c != nullptr; c = c->NextCover()) {
        c->Release(enemy);
    }
    // Also clears a cover point that matched no cover in the list, which neither release above
    // would touch.
    enemy->coverPoint = nullptr;
}
