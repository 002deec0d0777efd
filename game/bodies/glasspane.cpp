/*
 * Puts a breakable pane under the control of packets and game events. A packet first places the
 * pane, then sets its numbers, textures and subscriptions, and ends by building the shards from
 * the result. Events switch the body between state 0 and state 2. A bash runs from OnGameEvent
 * through a bounds check and the body's sphere visit to BashShard, which calls Shatter for the
 * shards reached. The HeroBashing id is shared through Glass(), so the pane keeps its own flag for
 * whether it listens.
 */
#include "glasspane.h"

#include <new>

#include "baclump.h"
#include "baworobj.h"
#include "batextur.h"
#include "commandmatrix.h"
#include "commandpacketreader.h"
#include "entityclassregistration.h"
#include "frameloop.h"
#include "gameevents.h"
#include "gamerandom.h"
#include "gameutilities.h"
#include "systemcommands.h"

namespace {

CCommandHandler *CreateGlassPane(const CCommandPacket &packet) { return new (std::nothrow) GlassPane(packet); }

const CEntityClassRegistration registration("GlassPane", CreateGlassPane);

// Carries both pointers through the visit's single void pointer. It lives on the stack of
// OnGameEvent, so it must not be kept after the visit returns.
struct BashVisit {
    GlassPaneBody *body;
    const HeroBashData *bash;
};

// Breaks the pane at the shard's first vertex, pushed from Q toward P with a
// random strength of 10 to 20; the visit goes on.
bool BashShard(void *context, std::uint32_t shard) {
    BashVisit *visit = static_cast<BashVisit *>(context);
    const float x = static_cast<float>(RandomNext());
    const GlassShardSet &shards = visit->body->Shards();
    const Vector3 at = shards.shards[shard].vertices[shards.current][0];
    // The offset from Q to P is not normalised, so a longer reach pushes harder. A draw of 69984
    // gives the factor 10 + 69984 × 10 / 139968 = 15.
    const Vector3 push = (visit->bash->point - visit->bash->from) * (10.0f + x * 10.0f / 139968.0f);
    // Shatter gets the plain bash radius; the widened one only picks the shards.
    visit->body->Shatter(at, push, visit->bash->radius, FrameCounter);
    return true;
}

} // namespace

GlassPane::GlassPane(const CCommandPacket &packet)
    : clump_(nullptr), activationEventId_(0), deactivationEventId_(0), bashSubscribed_(false) {
    clump_ = CreateClumpInWorldFromPacket(packet, this);
    if (clump_ != nullptr && RzClumpModelOwningWorld(clump_) != nullptr) {
        RzBspWorldWithdrawClump(RzClumpModelOwningWorld(clump_), clump_);
    }
}

GlassPane::~GlassPane() {
    UnsubscribeGameEvent(this, &deactivationEventId_);
    UnsubscribeGameEvent(this, &activationEventId_);
    UnsubscribeGameEvent(this, &Glass().heroBashingEventId);
    // body_ is a member, so its destructor runs after this body, when the clump is already gone.
    DestroyClumpAndClear(&clump_);
}

void GlassPane::ApplyCommands(const CCommandPacket &packet) {
    for (CCommandPacketReader r(packet, "CSystemCommands"); !r.AtEnd(); r.Next()) {
        const CCommandEntry &e = r.GetEntry();
        if (e.GetCommand() != SYSTEM_MATRIX) {
            continue;
        }
        RzAffineMatrix matrix;
        if (!ReadCommandMatrix(e, &matrix)) {
            continue;
        }
        // The frame may rewrite its copy into its parent's space.
        RzAffineMatrix frameMatrix = matrix;
        if (clump_ != nullptr) {
            SetFrameWorldMatrix(RzClumpModelFrame(clump_), &frameMatrix);
        }
        body_.PlaceAt(&matrix);
    }
    for (CCommandPacketReader r(packet, "GlassPane"); !r.AtEnd(); r.Next()) {
        const CCommandEntry &e = r.GetEntry();
        std::int32_t i = 0;
        std::uint32_t u = 0;
        float f = 0.0f;
        const char *text = e.GetString();
        switch (e.GetCommand()) {
        case GLASS_PANE_ACTIVE:
            if (e.GetInt32(&i)) {
                body_.SetState(i != 0 ? 2 : 0);
            }
            break;
        case GLASS_PANE_ACTIVATION_EVENT:
            if (text != nullptr) {
                ResubscribeGameEventByName(this, &activationEventId_, text);
            }
            break;
        case GLASS_PANE_DEACTIVATION_EVENT:
            if (text != nullptr) {
                ResubscribeGameEventByName(this, &deactivationEventId_, text);
            }
            break;
        case GLASS_PANE_WIDTH:
            if (e.GetFloat(&f)) {
                // Only stored here; the bounding radius follows when Build places the pane again.
                // A packet width of 0.4 becomes 4.
                body_.SetWidth(f * 10.0f);
            }
            break;
        case GLASS_PANE_HEIGHT:
            if (e.GetFloat(&f)) {
                body_.SetHeight(f * 10.0f);
            }
            break;
        case GLASS_PANE_COLUMNS:
            if (e.GetInt32(&i)) {
                body_.SetColumns(i);
            }
            break;
        case GLASS_PANE_ROWS:
            if (e.GetInt32(&i)) {
                body_.SetRows(i);
            }
            break;
        case GLASS_PANE_REGULARITY:
            if (e.GetFloat(&f)) {
                body_.SetRegularity(f);
            }
            break;
        case GLASS_PANE_COLOUR:
            if (e.GetUInt32(&u)) {
                body_.SetColour(u);
            }
            break;
        case GLASS_PANE_TEXTURE:
        case GLASS_PANE_SHARD_TEXTURE:
            // A missing or empty name is skipped, so a packet can replace a texture but not clear
            // it.
            if (text != nullptr && text[0] != '\0') {
                RzNamedTexture *texture = RzNamedTextureLoad(text, nullptr);
                // A texture that does not load leaves the one held before.
                if (texture != nullptr) {
                    if (e.GetCommand() == GLASS_PANE_TEXTURE) {
                        body_.SetPaneTexture(texture);
                    } else {
                        body_.SetShardTexture(texture);
                    }
                }
            }
            break;
        case GLASS_PANE_BREAK_SOUNDS:
            if (text != nullptr) {
                body_.SetBreakSounds(text);
            }
            break;
        case GLASS_PANE_HERO_BASHING:
            if (e.GetInt32(&i)) {
                if (i != 0) {
                    GameEventIdFromName(&Glass().heroBashingEventId, "HeroBashing");
                    SubscribeGameEvent(this, &Glass().heroBashingEventId);
                    bashSubscribed_ = true;
                } else {
                    UnsubscribeGameEvent(this, &Glass().heroBashingEventId);
                    bashSubscribed_ = false;
                }
            }
            break;
        default:
            break;
        }
    }
    // Runs even when the packet held no GlassPane entries, since a new matrix alone leaves the
    // shards at the old place.
    body_.Build();
}

void GlassPane::OnGameEvent(const std::uint32_t *eventId, void *data) {
    const std::uint32_t id = *eventId;
    // Unset event ids are 0, so an id of 0 would otherwise match a pane that has no activation
    // event.
    if (id == 0) {
        return;
    }
    // Returning here whatever the id keeps one event from switching the pane on and off in a
    // single call. If both ids are equal, the event toggles the pane.
    if (body_.State() == 0) {
        if (id == activationEventId_) {
            body_.SetState(2);
        }
        return;
    }
    if (id == deactivationEventId_) {
        body_.SetState(0);
        return;
    }
    if (id == Glass().heroBashingEventId && bashSubscribed_ && data != nullptr) {
        const HeroBashData *bash = static_cast<const HeroBashData *>(data);
        const float radius = bash->radius * 1.25f;
        // Two spheres touch when their centres are no further apart than the sum of their radii. A
        // bash radius of 4 widens to 5; with a bounding radius of 10 the reach is 15, so a squared
        // distance above 225 is dropped before the shards are tested.
        const float reach = radius + body_.BoundsRadius();
        if ((bash->point - body_.BoundsCentre()).LengthSquared() > reach * reach) {
            return;
        }
        BashVisit visit = {&body_, bash};
        body_.VisitShardsInSphere(bash->point, radius, BashShard, &visit);
    }
}
