// "cover": a hidden marker model at which enemies take cover. Its frame gives
// the stand point on the ground, the peek point and up to four firing spots.
// A cover is a behaviour (an enemy whose current behaviour it is walks to it
// and fights from it) and answers cover searches sent under its name, which
// all covers of one group share; all covers stand in one list.
#ifndef COVER_H
#define COVER_H

#include <cstdint>

#include "aibehaviour.h"
#include "commandhandler.h"
#include "vector3.h"

class Cenemy1;
class cover;
struct NavCell;
struct RzClumpModel;

// The score a search starts from, and the peek point of a cover not yet
// prepared.
constexpr float kCoverUnset = 1.2345679e9f;
constexpr int kCoverMaxSpots = 4;

// Where a firing spot shoots from.
enum CoverSpotKind : std::int32_t {
    COVER_SPOT_NONE = 0,
    COVER_SPOT_RIGHT = 1,  // side 1
    COVER_SPOT_LEFT = 2,   // side 2
    COVER_SPOT_TOP = 3,
};

// What a cover offers the enemy that holds it, as the level data chooses it
// (0 to 7): where its firing spots lie and which postures the enemy takes
// there, hiding, leaning out and firing.
enum class CoverKind : std::int32_t {
    None = -1,        // no cover held
    CrouchCover = 0,  // crouched behind a wall; leans out at its sides or rises over it
    Duck = 1,         // ducked down low; leans out at the sides or rises to fire
    StandCover = 2,   // standing with its back to a wall; pokes out at its sides
    FlatCover = 3,    // flat against a wall's end; leans round it to either side
    OpenPoint = 4,    // steps out to a spot beside the point and fires standing
    LowPoint = 5,     // crouches at a spot beside the point, or rises from a duck, to fire
    FirePoint = 6,    // no shelter: fires from where it stands
    ProneCover = 7,   // lies flat, firing along the cover's facing
};
constexpr std::int32_t kCoverKindCount = 8;

// Where a target stands against a cover.
enum CoverShield : std::int32_t {
    COVER_SHIELD_BEHIND = 0,   // behind the cover: no shelter
    COVER_SHIELD_EXPOSED = 1,  // in front, but it sees the peek point
    COVER_SHIELD_HIDDEN = 2,   // in front, the peek point hidden from it
};

// A cover search, sent under a group's id. Only covers answer it, and they
// answer nothing else (CoverQueryOf).
struct CoverQuery : AiLookup {
    const Vector3 *position = nullptr;  // where the searching enemy stands
    const Vector3 *target = nullptr;    // the point to hide from
    float bestScore = kCoverUnset;
    cover *result = nullptr;
    bool firstMatch = false;  // any answering cover wins, unscored
    int lineOfFire = 0;       // of the result
    std::int32_t shield = COVER_SHIELD_BEHIND;
    NavCell *navHint = nullptr;     // the searcher's cell (null: looked up)
    Cenemy1 *enemy = nullptr;       // the searcher (may be null)
    NavCell *firstCell = nullptr;   // first step of the path to the result
    Vector3 waypoints[2] = {{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}};

    CoverQuery() : AiLookup(AI_LOOKUP_COVER) {}
};

// The query behind event data when it is a cover search, else null.
CoverQuery *CoverQueryOf(void *data);

class cover : public CCommandHandler, public AiBehaviour {
public:
    // The marker model from the packet, out of every world; defaults; joins
    // the list and "RunTick". Without a model the cover stays disabled.
    explicit cover(const CCommandPacket &packet);
    // Leaves the list and its events; a holder forgets it; the model goes.
    ~cover() override;
    cover(const cover &) = delete;
    cover &operator=(const cover &) = delete;

    // "CSystemCommands" on the model (its matrix gives the position, snapped
    // to the grid), then the "cover" section (0 name, 1 kind 0-7, 2 side 2,
    // 3 top, 4 side 1, 5 announce event, 6 arrival event, 7 kept word, 8 side
    // offset / 10). A new place, kind or flag prepares it again.
    void ApplyCommands(const CCommandPacket &packet) override;
    // "RunTick": preparation, the announce event, the cell lookup (every 128
    // frames, offset by the serial). The cover's own id with a cover search:
    // its answer. No other event under its id is read.
    void OnGameEvent(const std::uint32_t *eventId, void *data) override;
    // As the enemy's behaviour: its script while the enemy's target cannot
    // see the peek point and the cover is free or the enemy's; else the
    // enemy lets go of it and reacts to stimulus 0.
    void Run(Cenemy1 *enemy) override;

    // The enemy holds it (and it is the enemy's cover point).
    void Claim(Cenemy1 *enemy);
    // The enemy forgets it; the cover is free again when that enemy held it.
    void Release(Cenemy1 *enemy);
    const Vector3 *StandPoint() const { return &standPoint; }
    const Vector3 *AimOrigin() const { return &peekPoint; }
    void SetAimOrigin(const Vector3 *point) { peekPoint = *point; }
    // The marker's forward axis ((0, 0, 1) without a model).
    Vector3 GetFacing() const;
    Vector3 GetRight() const;
    // The spot count, and spot i's base or fire point with its kind
    // (COVER_SPOT_NONE past the count); each prepares the cover first while
    // it has no spots. SetSpotPoint past the count is ignored.
    int SpotCount();
    std::int32_t GetSpot(Vector3 *out, int i);
    std::int32_t GetSpotPoint(Vector3 *out, int i);
    void SetSpotPoint(const Vector3 *point, int i);
    // The shield code for the target, kept as lastShield; 0 when disabled.
    std::int32_t TargetSide(const Vector3 *target);
    // 1 when a fire point has a clear line to a point 4 units around the
    // target (kind 7: only within 45 degrees of its facing); 0 when disabled.
    int CanShootFrom(const Vector3 *target);
    // One step of the approach from the position: 1 on arrival within 3.3
    // units of the stand point, else the enemy's waypoints and status set.
    int ApproachStep(Cenemy1 *enemy, const Vector3 *position);
    // Computes stand point, spots and peek point from the model's frame and
    // the scenery (the spot count stays 0 when there is nothing to use).
    void Prepare();
    // Scores the cover for the search and stores it as the result when it
    // beats the best so far and a path leads to it.
    void Answer(CoverQuery *query);
    // The clock's milliseconds when its holder was last hit, and when it
    // was last used to fight from.
    void NoteHolderHit(std::uint32_t ms);
    void NoteUsed(std::uint32_t ms) { lastUseTime = ms; }

    CoverKind Kind() const { return static_cast<CoverKind>(kind); }
    RzClumpModel *Marker() const { return marker_; }
    cover *NextCover() const { return next_; }

    std::uint32_t announceEventId = 0;
    Vector3 position = {0.0f, 0.0f, 0.0f};
    std::int32_t lastShield = COVER_SHIELD_BEHIND;
    std::int32_t kind = 0;  // a CoverKind from CrouchCover to ProneCover
    std::int32_t storedWord = 0;
    float fightTime = 1.0f;
    std::int32_t side2 = 1;
    std::int32_t side1 = 1;
    std::int32_t top = 1;
    float sideOffset = 0.0f;  // kinds 4 and 5; 0 until command 8 says
    std::int32_t enabled = 1;
    Vector3 lastTarget = {0.0f, 0.0f, 0.0f};
    Cenemy1 *holder = nullptr;
    std::int32_t announced = 0;
    std::int32_t serial = 0;
    std::int32_t spotCount = 0;  // 0: not prepared
    Vector3 spotBase[kCoverMaxSpots] = {};
    Vector3 spotFire[kCoverMaxSpots] = {};
    std::int32_t spotKind[kCoverMaxSpots] = {};
    std::uint32_t lastHitTime = 0;
    bool holderWasHit = false;  // lastHitTime holds a real stamp
    std::uint32_t lastUseTime = 0;
    Vector3 peekPoint = {kCoverUnset, kCoverUnset, kCoverUnset};
    Vector3 standPoint = {0.0f, 0.0f, 0.0f};
    NavCell *navCell = nullptr;
    std::uint32_t arrivalEventId = 0;

private:
    void FrameStep();
    void AddSpot(const Vector3 &base, const Vector3 &fire, std::int32_t spot);

    RzClumpModel *marker_ = nullptr;
    std::uint32_t runTickId_ = 0;
    cover *next_ = nullptr;
    cover *previous_ = nullptr;
};

// The first cover of the list (oldest first), or null.
cover *FirstCover();
// The best cover of the group for an enemy at position hiding from target,
// or null. The query (null: a local one) gets the answer's details; the
// outputs (each may be null) get the path's first cell and waypoints.
cover *FindBestCover(const Vector3 *position, const Vector3 *target, NavCell *navHint, std::uint32_t groupId,
                     CoverQuery *query, Cenemy1 *enemy, NavCell **outCell, Vector3 *outFirst, Vector3 *outSecond);
// The best enabled cover of every group.
cover *FindBestCoverAnyGroup(const Vector3 *position, const Vector3 *target, Cenemy1 *enemy);
// A cover of that name, or null.
cover *FindCoverById(std::uint32_t id);
// Stamps the hit on the cover the enemy holds as its cover point, if any.
void CoverNoteHolderHit(Cenemy1 *enemy);

#endif
