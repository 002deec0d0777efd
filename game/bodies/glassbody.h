// GlassBody: what the two kinds of breakable glass share: the shards with
// their break sounds and colour, the falling and drawing of broken shards,
// the line and sphere answers of intact shards, and bullets and blasts that
// shatter them. The kinds say where a segment crosses their intact glass and
// how they shatter.
#ifndef GLASSBODY_H
#define GLASSBODY_H

#include <cstdint>

#include "fysxcollider.h"
#include "fysxqueries.h"
#include "glassshard.h"
#include "soundlist.h"
#include "vector3.h"

struct RzNamedTexture;

class GlassBody : public FysxCollider {
public:
    GlassBody(const GlassBody &) = delete;
    GlassBody &operator=(const GlassBody &) = delete;

    // Explosion steps shatter the glass and are claimed (1).
    int TestBulletMessage(BulletMessage *message) override;
    // Bullet rays shatter it where they cross nearer than nearest and fly
    // on: the nearest hit stands.
    ShotHit AnswerBulletRay(const BulletMessage &ray, const ShotHit &nearest) override;
    // Shatters the glass at the hit's point, pushed by the weapon; the hit
    // stands as it came.
    ShotHit TakeHit(const ShotHit &hit, const Vector3 *origin, const Vector3 *velocity, int weaponType,
                    const BulletShooter *shooter) override;

    // Knocks out the shards near point; a break sound plays there when one
    // is due. Answers whether it played.
    virtual bool Shatter(const Vector3 &point, const Vector3 &velocity, float radius, std::uint32_t frame) = 0;

    // Each intact shard that touches the box goes to the callback as it is
    // and reversed; false when the callback stops the query. Queries that
    // exclude a glass flag see no glass and go on past it.
    bool TestBox(FysxBoxQuery *query) override;

    // Reads the break sounds from their text (the glass category's distances).
    void SetBreakSounds(const char *text);
    const SoundList &BreakSounds() const { return breakSounds_; }
    GlassShardSet &Shards() { return shards_; }
    const GlassShardSet &Shards() const { return shards_; }
    const std::uint8_t *Colour() const { return colour_; }
    // Shard index as a query triangle and reversed to a callback; false when
    // the callback stops.
    bool OfferShard(std::uint32_t index, FysxTriangleCallback callback, void *context) const;

protected:
    // In the "Glass" list, no shards, white.
    GlassBody();
    // Frees the shards and clears the sound list.
    ~GlassBody() override;

    // The nearest crossing of the segment with intact glass at a fraction
    // not beyond limit: fraction, point and the glass's normal there.
    virtual bool CrossIntact(const Vector3 &start, const Vector3 &end, float limit, float *fraction, Vector3 *point,
                             Vector3 *normal) const = 0;

    // The line query's answer from CrossIntact, with the normal facing the
    // query's start (queries that exclude any glass flag see none); a
    // query of bounding spheres only hits the body's sphere.
    bool AnswerLine(FysxLineQuery *query);
    // The shards' part of a break: knocks out the shards near point and
    // plays a break sound there when the kind's last one (stamp) is more
    // than 2 frames old.
    bool ShatterShards(const Vector3 &point, const Vector3 &velocity, float radius, std::uint32_t frame,
                       GlassBreakStamp *stamp);
    // The falling shards of a broken live body, colliding through contact.
    void StepShards(std::int32_t fadeStep, GlassShardSet::VertexContact contact);
    // The drawn shards with the texture; with none left drawn, state 0.
    void RenderShards(RzNamedTexture *texture);
    void FreeShards();

    std::uint8_t colour_[4];
    GlassShardSet shards_;
    SoundList breakSounds_;
};

// The glass state shared by all glass: the frames of the last break sounds
// of panes and of clump glass (counted in ticks of the program, so they
// carry over levels), and the id of "HeroBashing" that panes listen to (0
// until a pane asks for it). One instance, reached through Glass().
struct GlassState {
    GlassBreakStamp paneBreakStamp;
    GlassBreakStamp clumpBreakStamp;
    std::uint32_t heroBashingEventId = 0;
};

// The one instance.
GlassState &Glass();

#endif
