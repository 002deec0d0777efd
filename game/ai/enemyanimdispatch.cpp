// The enemy's body animations: playing one at once, the waits of a script
// task on the body's animation, and the dispatcher that walks the transition
// animations from one posture into another before it plays the animation
// asked for.
#include <cstddef>

#include "animcontroller.h"
#include "enemy.h"
#include "gameevents.h"
#include "heroface.h"
#include "wrapangle.h"
#include "rzphanim.h"
#include "rztanim.h"
#include "scripttask.h"

namespace {

// Steps of a transition leg: an animation id to play, or one of the waits.
constexpr std::int16_t kBlend = -1;  // wait for the cross-fade
// All three markers are negative and the ids in the legs are zero or above, so RunLeg can tell a
// wait from an animation by its value alone.
constexpr std::int16_t kEnd = -2;    // wait for the animation's end
constexpr std::int16_t kStop = -3;

// Share of the remaining angle covered by one waiting step, whatever the frame time. From heading
// 0 to target 1 the heading goes 0.28, then 0.48, slowing as it nears the target.
constexpr float kTurnShare = 0.28f;
constexpr float kTurnDone = 0.049087387f;  // pi / 64

// The legs, each a list of steps ending in kStop.
const std::int16_t kStandToCrouchRunning[] = {7, kEnd, 25, kBlend, kStop};
// Traced through RunLeg: 18 starts, kEnd holds until what is left of it fits into a cross-fade, 25
// starts, and kBlend holds until 25 has fully taken over. The requested animation follows from
// there.
const std::int16_t kStandToCrouch[] = {18, kEnd, 25, kBlend, kStop};
const std::int16_t kStandToCrouchCoverRunning[] = {7, kEnd, 28, kEnd, 29, kBlend, kStop};
const std::int16_t kStandToCrouchCover[] = {54, kEnd, 29, kBlend, kStop};
// The second kEnd goes through WaitForBlend again, so within a task it gives up at least one more
// turn before 8 starts.
const std::int16_t kStandToStandCover[] = {42, kEnd, kEnd, 8, kBlend, kStop};
const std::int16_t kStandToDuckRunning[] = {7, kEnd, 60, kEnd, 61, kBlend, kStop};
const std::int16_t kIntoDuck[] = {60, kEnd, 61, kBlend, kStop};
const std::int16_t kStandToAttention[] = {75, kEnd, 76, kBlend, kStop};
// Begins by returning to 76, the pose that kStandToAttention ends on, so the leg works both
// straight after that leg and from another animation of the attention posture.
const std::int16_t kAttentionToFlatLeft[] = {76, kBlend, 77, kEnd, 78, kBlend, kStop};
const std::int16_t kAttentionToFlatRight[] = {76, kBlend, 84, kEnd, 85, kBlend, kStop};
// Ends without a wait, so the requested animation is played right after 128 with no turn of the
// task in between.
const std::int16_t kStandToCeasefire[] = {127, kEnd, 128, kStop};
const std::int16_t kStandToProne[] = {47, kEnd, 48, kBlend, kStop};
// No kBlend after 1: whatever comes next, a further leg or the request, starts while the fade from
// 17 may still be running.
const std::int16_t kCrouchToStand[] = {17, kEnd, 1, kStop};
const std::int16_t kCrouchToCrouchCover[] = {28, kEnd, 29, kBlend, kStop};
const std::int16_t kCrouchToStandCover[] = {17, kEnd, 8, kBlend, kStop};
const std::int16_t kCrouchCoverToStand[] = {55, kEnd, 1, kBlend, kStop};
const std::int16_t kCrouchCoverToCrouch[] = {29, kBlend, 25, kBlend, kStop};
const std::int16_t kCrouchCoverToStandCover[] = {44, kEnd, 8, kBlend, kStop};
const std::int16_t kStandCoverToStand[] = {8, kBlend, 43, kEnd, 1, kBlend, kStop};
const std::int16_t kStandCoverToCrouch[] = {8, kBlend, 1, kBlend, 18, kEnd, 25, kBlend, kStop};
const std::int16_t kStandCoverToCrouchCover[] = {8, kBlend, 45, kEnd, 29, kBlend, kStop};
const std::int16_t kDuckToStand[] = {61, kBlend, 66, kEnd, 17, kEnd, 1, kStop};
// Stops at the end of 66 without settling on 25, so the request cross-fades directly out of 66.
const std::int16_t kDuckToCrouch[] = {61, kBlend, 66, kEnd, kStop};
const std::int16_t kDuckToCrouchCover[] = {61, kBlend, 66, kEnd, 28, kEnd, 29, kBlend, kStop};
const std::int16_t kDuckToStandCover[] = {61, kBlend, 66, kEnd, 44, kEnd, 8, kBlend, kStop};
const std::int16_t kAttentionToStand[] = {76, kBlend, 91, kEnd, 1, kBlend, kStop};
const std::int16_t kFlatLeftToAttention[] = {78, kBlend, 83, kEnd, 76, kBlend, kStop};
const std::int16_t kFlatRightToAttention[] = {85, kBlend, 90, kEnd, 76, kBlend, kStop};
const std::int16_t kRopeToStand[] = {165, kEnd, 1, kBlend, kStop};
// Ends on 25, as the legs into crouching do, which lets the dispatcher read a new posture from the
// body and carry on from it.
const std::int16_t kProneExit[] = {139, kEnd, 25, kBlend, kStop};

constexpr std::int32_t kAnimRun = 0;
constexpr std::int32_t kAnimRunLeft = 4;
constexpr std::int32_t kAnimRunRight = 5;

// A fade of an animation into itself does not count: both ids are the same, so there is no
// outgoing animation to tell apart.
bool Fading(const AnimController *c) { return c->blendRemaining > 0.0f && c->previousIndex != c->currentIndex; }

// The clip the controller shows now, or null when its slot has none.
const RztAnimInterp *PlayingClip(const AnimController *c) {
    // Tested in the order the pointers are followed. A non-null result therefore promises the
    // callers that the controller and the clip behind the interpolator exist too, and they use
    // both without further tests.
    if (c == nullptr || c->slots == nullptr || c->currentSlot == nullptr || c->currentSlot->animation == nullptr ||
        c->mainSkeleton == nullptr || c->mainSkeleton->interpolator == nullptr ||
        c->mainSkeleton->interpolator->clip == nullptr) {
        return nullptr;
    }
    // The slot is consulted just to see that it has an animation; the time and the clip come from
    // the main skeleton's interpolator.
    return c->mainSkeleton->interpolator;
}

// What the dispatcher does for a pair of postures: the legs to run, or
// dropping the request.
enum class Route { Play, Legs, Drop };

} // namespace

// Optional hook, skipped while null. PlayAnim calls it for each id that has a table row, before
// the controller is asked and even when the enemy has no body.
void (*EnemyAnimationPlayed)(const Cenemy1 *enemy, std::int32_t id) = nullptr;

// Null without a body slot, and also when the slot has no controller, so callers must test the
// result. They fetch it anew after each yield, since the slot may have changed meanwhile.
AnimController *Cenemy1::BodyAnimation() const { return bodySlot != nullptr ? bodySlot->controller : nullptr; }

// Starts the animation at once, with no transition legs; AnimStateDispatch is the way in that
// respects postures. An id without a table row returns 0 and changes nothing. Without a body the
// result is also 0, but the event, the weapon and playingAnimation have been dealt with by then.
int Cenemy1::PlayAnim(std::int32_t id, float startTime) {
    const EnemyAnimDef *row = EnemyAnimRow(id);
    if (row == nullptr) {
        return 0;
    }
    if (animEventArmed) {
        // Cleared before sending, so that a handler which plays another animation on this enemy
        // does not send the same event a second time.
        animEventArmed = false;
        SendGameEvent(&pendingAnimEvent, nullptr);
    }
    if (row->rearm != 0 && IsWeaponReady() != 0) {
        RearmWeapon();
    }
    // Recorded before the body is looked up: CurrentAnimId falls back on it when there is no clip
    // to ask, so an enemy without a body still has a posture.
    playingAnimation = id;
    if (EnemyAnimationPlayed != nullptr) {
        EnemyAnimationPlayed(this, id);
    }
    AnimController *c = BodyAnimation();
    if (c == nullptr) {
        return 0;
    }
    // A start time of zero or below takes the plain call.
    return startTime > 0.0f ? c->PlaySlotAt(id, startTime) : c->PlaySlot(id);
}

// During a cross-fade this is still the outgoing animation: while 1 fades into 25 the answer is 1,
// and it becomes 25 once the fade is over. Posture decisions made in mid-fade therefore start from
// the old posture.
std::int32_t Cenemy1::CurrentAnimId() const {
    const AnimController *c = BodyAnimation();
    if (PlayingClip(c) == nullptr) {
        return playingAnimation;
    }
    return Fading(c) ? c->previousIndex : c->currentIndex;
}

EnemyAnimState Cenemy1::CurrentAnimationKind() const { return EnemyAnimationKind(CurrentAnimId()); }

// Ending means that the time left fits into one cross-fade, so the next animation can blend in
// before this one runs out. With a clip of 2 seconds and a blend of 0.25 it holds from 1.75 on.
// During a fade the answer is 0.
int Cenemy1::IsAnimEnding() const {
    const AnimController *c = BodyAnimation();
    const RztAnimInterp *clip = PlayingClip(c);
    return clip != nullptr && !Fading(c) && clip->currentTime + c->blendDuration >= clip->clip->duration ? 1 : 0;
}

// Zero also stands for no clip, a running fade and a clip without length; the duration test keeps
// the division from dividing by zero.
float Cenemy1::GetAnimFraction() const {
    const AnimController *c = BodyAnimation();
    const RztAnimInterp *clip = PlayingClip(c);
    if (clip == nullptr || Fading(c) || !(clip->clip->duration > 0.0f)) {
        return 0.0f;
    }
    return clip->currentTime / clip->clip->duration;
}

// Stricter than GetAnimFraction: any remaining blend gives -1, even one from an animation into
// itself. The negative value keeps "no usable time" apart from a clip standing at 0.
float Cenemy1::GetAnimTime() const {
    const AnimController *c = BodyAnimation();
    const RztAnimInterp *clip = PlayingClip(c);
    return clip == nullptr || c->blendRemaining > 0.0f ? -1.0f : clip->currentTime;
}

// One step of a turn made while a script task waits. The three waits call it before each yield, so
// the body goes on turning towards turnTarget; once the flag is cleared the calls do nothing.
void Cenemy1::TurnWhileWaitingStep() {
    if (!turnWhileWaiting) {
        return;
    }
    const float d = WrapAngle(turnTarget - heading);
    heading = WrapAngle(heading + kTurnShare * d);
    // Tests the angle from before this step, so the final step is still applied in the same call
    // that ends the turn.
    if (d < kTurnDone && d > -kTurnDone) {
        turnWhileWaiting = false;
    }
}

// Used after PlayAnim to let the new animation take over completely. Outside a task it returns at
// once, as the other waits do, so a whole leg then runs through in one call and its last animation
// is the one left playing.
void Cenemy1::WaitForBlend() {
    // Outside a task nothing would advance the body while we wait.
    if (TaskCurrent() == 0) {
        return;
    }
    // The body of the loop runs first, so a task gives up at least one turn even when no fade is
    // running. The controller is looked up again after the yield because the body may have been
    // taken away.
    do {
        TurnWhileWaitingStep();
        TaskYield();
    } while (BodyAnimation() != nullptr && BodyAnimation()->blendRemaining > 0.0f);
}

// Lets the fade finish first, because IsAnimEnding answers 0 while one runs. It returns one blend
// length before the clip's real end, leaving room for the next cross-fade.
void Cenemy1::WaitForAnimEnd() {
    WaitForBlend();
    while (TaskCurrent() != 0) {
        // A slot without a clip never ends: waiting for it would hold the
        // task for ever.
        if (PlayingClip(BodyAnimation()) == nullptr || IsAnimEnding() != 0) {
            return;
        }
        TurnWhileWaitingStep();
        TaskYield();
    }
}

// Same pattern as WaitForAnimEnd, but released from the middle of the clip on: a 2 second clip
// lets the task go at 1.0. A missing clip releases it too.
void Cenemy1::WaitForAnimHalf() {
    WaitForBlend();
    while (TaskCurrent() != 0) {
        const AnimController *c = BodyAnimation();
        const RztAnimInterp *clip = PlayingClip(c);
        if (clip == nullptr || (!Fading(c) && clip->clip->duration > 0.0f &&
                                clip->currentTime / clip->clip->duration >= 0.5f)) {
            return;
        }
        TurnWhileWaitingStep();
        TaskYield();
    }
}

namespace {

// Runs one leg on the enemy.
void RunLeg(Cenemy1 *enemy, const std::int16_t *steps) {
    for (; *steps != kStop; ++steps) {
        if (*steps == kBlend) {
            enemy->WaitForBlend();
        } else if (*steps == kEnd) {
            enemy->WaitForAnimEnd();
        } else {
            // The result is not looked at. If the id does not play, the waits after it judge
            // whatever the body still shows.
            enemy->PlayAnim(*steps);
        }
    }
}

// Goes by CurrentAnimId, so an enemy just fading out of a run still counts as running and gets the
// leg that starts with 7.
bool Running(const Cenemy1 *enemy) {
    const std::int32_t id = enemy->CurrentAnimId();
    return id == kAnimRun || id == kAnimRunLeft || id == kAnimRunRight;
}

// The legs from standing into the posture.
Route FromStand(Cenemy1 *enemy, EnemyAnimState to) {
    // Returns Play or Legs but not Drop, which is why callers that run it as a second stage can
    // ignore its result.
    switch (to) {
    case AnimStateCrouch:
        RunLeg(enemy, Running(enemy) ? kStandToCrouchRunning : kStandToCrouch);
        return Route::Legs;
    case AnimStateCrouchCover:
        RunLeg(enemy, Running(enemy) ? kStandToCrouchCoverRunning : kStandToCrouchCover);
        return Route::Legs;
    case AnimStateStandCover:
        RunLeg(enemy, kStandToStandCover);
        return Route::Legs;
    case AnimStateDuck:
        RunLeg(enemy, Running(enemy) ? kStandToDuckRunning : kIntoDuck);
        return Route::Legs;
    case AnimStateAttention:
        RunLeg(enemy, kStandToAttention);
        return Route::Legs;
    // Reached in two stages, 75 and 76 first and then 77 and 78, since the flat cover postures are
    // entered from attention.
    case AnimStateFlatCoverLeft:
        RunLeg(enemy, kStandToAttention);
        RunLeg(enemy, kAttentionToFlatLeft);
        return Route::Legs;
    case AnimStateFlatCoverRight:
        RunLeg(enemy, kStandToAttention);
        RunLeg(enemy, kAttentionToFlatRight);
        return Route::Legs;
    case AnimStateCeasefire:
        RunLeg(enemy, kStandToCeasefire);
        return Route::Legs;
    case AnimStateDialog:
        // No leg is needed: the weapon goes away and the request plays from standing. Transition
        // rearms the enemy when it leaves this posture.
        enemy->PutAwayWeapon();
        return Route::Legs;
    case AnimStateProne:
        RunLeg(enemy, kStandToProne);
        return Route::Legs;
    default:
        // Standing itself and postures without a leg of their own: the request cross-fades
        // directly from the present animation.
        return Route::Play;
    }
}

// The legs from standing flat at a wall into the posture.
Route FromAttention(Cenemy1 *enemy, EnemyAnimState to) {
    switch (to) {
    // Met when a flat cover posture is left for attention: the leg back has already ended on 76,
    // so nothing more is run.
    case AnimStateAttention:
        return Route::Play;
    case AnimStateFlatCoverLeft:
        RunLeg(enemy, kAttentionToFlatLeft);
        return Route::Legs;
    case AnimStateFlatCoverRight:
        RunLeg(enemy, kAttentionToFlatRight);
        return Route::Legs;
    case AnimStateCrouchCover:
        // Only as far as crouching: the request cross-fades from there.
        RunLeg(enemy, kAttentionToStand);
        return FromStand(enemy, AnimStateCrouch);
    default:
        // Back to standing first, then the standing legs. For a request to crouch that is 76, 91,
        // 1, then 18 and 25.
        RunLeg(enemy, kAttentionToStand);
        FromStand(enemy, to);
        return Route::Legs;
    }
}

// The legs from one posture into another (postures 1 to 12 only).
Route Transition(Cenemy1 *enemy, EnemyAnimState from, EnemyAnimState to) {
    switch (from) {
    case AnimStateStand:
        return FromStand(enemy, to);
    case AnimStateCrouch:
        switch (to) {
        case AnimStateStand:
            RunLeg(enemy, kCrouchToStand);
            return Route::Legs;
        case AnimStateCrouchCover:
            RunLeg(enemy, kCrouchToCrouchCover);
            return Route::Legs;
        case AnimStateStandCover:
            RunLeg(enemy, kCrouchToStandCover);
            return Route::Legs;
        case AnimStateDuck:
            RunLeg(enemy, kIntoDuck);
            return Route::Legs;
        case AnimStateProne:
            RunLeg(enemy, kStandToProne);
            return Route::Legs;
        default:
            // Postures without a direct leg go by way of standing. From crouch to ceasefire the
            // order is 17, 1, 127, 128.
            RunLeg(enemy, kCrouchToStand);
            FromStand(enemy, to);
            return Route::Legs;
        }
    case AnimStateCrouchCover:
        switch (to) {
        case AnimStateCrouch:
            RunLeg(enemy, kCrouchCoverToCrouch);
            return Route::Legs;
        case AnimStateStandCover:
            RunLeg(enemy, kCrouchCoverToStandCover);
            return Route::Legs;
        case AnimStateDuck:
            RunLeg(enemy, kIntoDuck);
            return Route::Legs;
        default:
            RunLeg(enemy, kCrouchCoverToStand);
            FromStand(enemy, to);
            return Route::Legs;
        }
    case AnimStateStandCover:
        switch (to) {
        case AnimStateCrouch:
            RunLeg(enemy, kStandCoverToCrouch);
            return Route::Legs;
        case AnimStateCrouchCover:
            RunLeg(enemy, kStandCoverToCrouchCover);
            return Route::Legs;
        case AnimStateDuck:
            RunLeg(enemy, kIntoDuck);
            return Route::Legs;
        default:
            RunLeg(enemy, kStandCoverToStand);
            FromStand(enemy, to);
            return Route::Legs;
        }
    case AnimStateDuck:
        switch (to) {
        case AnimStateCrouch:
            RunLeg(enemy, kDuckToCrouch);
            return Route::Legs;
        case AnimStateCrouchCover:
            RunLeg(enemy, kDuckToCrouchCover);
            return Route::Legs;
        case AnimStateStandCover:
            RunLeg(enemy, kDuckToStandCover);
            return Route::Legs;
        default:
            RunLeg(enemy, kDuckToStand);
            FromStand(enemy, to);
            return Route::Legs;
        }
    case AnimStateAttention:
        return FromAttention(enemy, to);
    case AnimStateFlatCoverLeft:
        if (to == AnimStateFlatCoverLeft) {
            return Route::Play;
        }
        RunLeg(enemy, kFlatLeftToAttention);
        // FromAttention picks the rest of the way. Going from left to right cover gives 78, 83,
        // 76, then 76, 84, 85.
        FromAttention(enemy, to);
        return Route::Legs;
    case AnimStateFlatCoverRight:
        if (to == AnimStateFlatCoverRight) {
            return Route::Play;
        }
        RunLeg(enemy, kFlatRightToAttention);
        if (to == AnimStateCrouchCover) {
            // Unlike the left side, the right side goes on into crouch cover.
            RunLeg(enemy, kAttentionToStand);
            return FromStand(enemy, to);
        }
        FromAttention(enemy, to);
        return Route::Legs;
    case AnimStateRope:
        enemy->grounded = false;
        enemy->LetGoOfRope();
        RunLeg(enemy, kRopeToStand);
        FromStand(enemy, to);
        return Route::Legs;
    case AnimStateCeasefire:
        // The one place that drops a request: out of ceasefire Transition lets just standing and
        // crouching through. Free and rope animations still play, because the dispatcher does not
        // ask Transition about them.
        return to == AnimStateStand || to == AnimStateCrouch ? Route::Play : Route::Drop;
    case AnimStateDialog:
        if (to == AnimStateCeasefire) {
            return Route::Play;
        }
        // Takes back the PutAwayWeapon of the way in; from here on the enemy is treated as
        // standing.
        enemy->RearmWeapon();
        FromStand(enemy, to);
        return Route::Legs;
    default:
        return Route::Play;
    }
}

} // namespace

// Walks the body through the legs and then plays the id. Called from a task it holds that task
// until the legs are done, but it does not wait for the requested animation itself. An unknown id
// is turned away before any leg can move the body.
void Cenemy1::AnimStateDispatch(std::int32_t id) {
    if (EnemyAnimRow(id) == nullptr) {
        return;
    }
    const EnemyAnimState to = EnemyAnimationKind(id);
    EnemyAnimState from = CurrentAnimationKind();
    if (from == AnimStateProne && to != AnimStateProne && to != AnimStateFree && to != AnimStateRope) {
        RunLeg(this, kProneExit);
        // Dispatched again from where the exit left the body; once only, so
        // that a body whose exit did not play (no clip) cannot loop here.
        from = CurrentAnimationKind();
        if (from == AnimStateProne) {
            PlayAnim(id);
            return;
        }
    }
    // Transition runs its legs inside this condition, and the tests before it decide whether it
    // runs at all. Play and Legs both lead on to PlayAnim; after Drop the body keeps its present
    // animation.
    if (from != to && from != AnimStateFree && to != AnimStateFree && to != AnimStateRope &&
        Transition(this, from, to) == Route::Drop) {
        return;
    }
    PlayAnim(id);
}
