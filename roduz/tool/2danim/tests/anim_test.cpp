// Keyframe animations: how keyframe sets pack, what applying them writes,
// and which sets going to a keyframe applies.
#include <cstring>
#include <vector>

#include "dirtest.h"

using rzfix::Bytes;
using rzfix::Keyframe;
using rzfix::KeyframeEntry;

namespace {

class AnimTest : public dirtest::DirectorTest {
protected:
    static Rzt2dKeyframeSet *ReadSet(const Keyframe &keyframe) {
        Bytes bytes = rzfix::KeyframeSetBody(keyframe);
        RzMemoryStreamResult block = {bytes.data(), static_cast<RzUInt32>(bytes.size())};
        RzByteStream *stream = RzByteStreamOpen(RZ_STREAM_MEMORY, RZ_STREAM_READ, &block);
        Rzt2dKeyframeSet *set = Rzt2dKeyframeSetStreamRead(stream);
        RzByteStreamClose(stream, nullptr);
        return set;
    }
    static RzInt32 Word(const Rzt2dKeyframeSet *set, RzInt32 at) {
        RzInt32 value;
        std::memcpy(&value, set->data + at, sizeof value);
        return value;
    }

    // A director whose scene has `children` empty sub-scenes and one
    // animation over it with `frames` keyframes: keyframe i sets part 3 of
    // child 0 to value i and that of child i + 1 too, so the records show
    // the last set applied and every set applied.
    Rzt2dDirector *Keyframed(int frames, int children) {
        rzfix::Director d;
        d.hasScene = true;
        for (int c = 0; c < children; ++c) d.scene.children.push_back(Scene());
        rzfix::DirectorAnimation a;
        for (int i = 0; i < frames; ++i) {
            KeyframeEntry all, own;
            all.parts = own.parts = 0x8;
            all.child = 0;
            own.child = i + 1;
            all.value = own.value = i;
            a.keyframes.push_back(Keyframe{static_cast<RzReal>(i), {all, own}});
        }
        d.animations = {a};
        return Read(rzfix::DirectorStream(d));
    }
};

TEST_F(AnimTest, KeyframeSetsPackThePartsRead) {
    struct Case {
        const char *name;
        KeyframeEntry entry;
        RzInt32 size;   // packed bytes with the end head
        RzInt32 parts;  // the packed head's parts
    };
    KeyframeEntry matrixAndVisible;
    matrixAndVisible.parts = 0x9;
    matrixAndVisible.visible = 5;
    matrixAndVisible.matrix.pos = {3, 4, 0};
    KeyframeEntry endBitToo = matrixAndVisible;
    endBitToo.parts = 0x29;  // bit 5 is no part: the entry does not end the data
    KeyframeEntry every;
    every.parts = 0x1F;
    KeyframeEntry none;
    const Case cases[] = {
        {"parts 0x9", matrixAndVisible, 16 + 64 + 16 + 16, 0x9},
        {"parts 0x29", endBitToo, 16 + 64 + 16 + 16, 0x9},
        {"every part", every, 16 + 64 + 4 * 16 + 16, 0x1F},
        {"no part", none, 16 + 16, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Rzt2dKeyframeSet *set = ReadSet(Keyframe{0, {c.entry}, 2.5f});
        ASSERT_NE(set, nullptr);
        EXPECT_EQ(set->value, 2.5f);
        EXPECT_EQ(set->flag, 0);
        EXPECT_EQ(set->size, c.size);
        EXPECT_EQ(Word(set, 0), c.parts);
        EXPECT_EQ(Word(set, c.size - 16), 0x20);
        if (c.parts == 0x9) {
            EXPECT_EQ(Word(set, 16 + 64), 1);  // visible 5 stored as 1
            RzAffineMatrix m;
            std::memcpy(&m, set->data + 16, sizeof m);
            EXPECT_EQ(m.pos.y, 4.0f);
        }
        EXPECT_TRUE(Rzt2dKeyframeSetDestroy(set));
    }
}

TEST_F(AnimTest, ApplyingWritesRecordsAndTurnsPartFourIndicesIntoChildren) {
    rzfix::Director d;
    d.hasScene = true;
    d.scene.children = {Scene(), Scene(), Scene()};
    KeyframeEntry refs;
    refs.parts = 0x13;
    refs.child = 1;
    refs.part1[2] = 9;
    refs.part4[0] = 0, refs.part4[1] = 2, refs.part4[2] = 7, refs.part4[3] = 8;
    KeyframeEntry outside;  // names no record: skipped
    outside.parts = 0x8;
    outside.child = 3;
    KeyframeEntry badRefs;  // part 4 indices naming no child
    badRefs.parts = 0x10;
    badRefs.child = 2;
    badRefs.part4[0] = -1, badRefs.part4[1] = 3;
    rzfix::DirectorAnimation a;
    a.keyframes = {Keyframe{0, {refs, outside, badRefs}}};
    d.animations = {a};
    Rzt2dDirector *director = Read(rzfix::DirectorStream(d));
    ASSERT_NE(director, nullptr);
    Rzt2dAnimProps *props = &Rzt2dDirectorAnimationSlot(director, 0)->properties;
    EXPECT_EQ(props->object, director->scene);
    Rzt2dPropRecord *r = Rzt2dAnimPropsRecord(props, 1);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->child, Rzt2dSceneChild(director->scene, 1));
    EXPECT_EQ(r->changed, 1);
    EXPECT_EQ(r->hasMatrix, 1);
    EXPECT_EQ(r->hasPart1, 1);
    EXPECT_EQ(r->part1[2], 9);
    EXPECT_EQ(r->hasPart3, 0);
    EXPECT_EQ(r->hasPart4, 1);
    EXPECT_EQ(r->part4.childA, Rzt2dSceneChild(director->scene, 0));
    EXPECT_EQ(r->part4.childB, Rzt2dSceneChild(director->scene, 2));
    EXPECT_EQ(r->part4.values[1], 8);
    EXPECT_EQ(Rzt2dAnimPropsRecord(props, 0)->changed, 0);
    Rzt2dPropRecord *bad = Rzt2dAnimPropsRecord(props, 2);
    EXPECT_EQ(bad->part4.childA, nullptr);
    EXPECT_EQ(bad->part4.childB, nullptr);
    EXPECT_EQ(Rzt2dAnimPropsRecord(props, 3), nullptr);
    EXPECT_TRUE(Rzt2dDirectorDelete(director));
}

TEST_F(AnimTest, GoingToAKeyframeAppliesEverySetOnTheWay) {
    Rzt2dDirector *director = Keyframed(4, 5);
    ASSERT_NE(director, nullptr);
    Rzt2dAnimSlot *slot = Rzt2dDirectorAnimationSlot(director, 0);
    Rzt2dAnim *anim = &slot->animation;
    Rzt2dAnimProps *props = &slot->properties;
    // Read: reset and one step leave keyframe 0 current.
    EXPECT_EQ(Rzt2dAnimCurrentFrame(anim), 0);
    EXPECT_EQ(Rzt2dAnimNextFrame(anim), 1);
    EXPECT_EQ(slot->state, RZT2D_ANIM_SLOT_READ);

    // The sets applied (children 1 + i changed) and the last (child 0's value).
    auto applied = [&](RzInt32 k, std::vector<int> sets, RzInt32 last) {
        for (RzInt32 c = 0; c < 5; ++c) Rzt2dAnimPropsRecord(props, c)->changed = 0;
        Rzt2dAnimGotoFrame(anim, props, k);
        std::vector<int> seen;
        for (RzInt32 c = 1; c < 5; ++c) {
            if (Rzt2dAnimPropsRecord(props, c)->changed) seen.push_back(c - 1);
        }
        EXPECT_EQ(seen, sets) << "to " << k;
        EXPECT_EQ(Rzt2dAnimPropsRecord(props, 0)->part3[1], last) << "to " << k;
        EXPECT_EQ(Rzt2dAnimCurrentFrame(anim), k);
    };
    applied(3, {1, 2, 3}, 3);
    applied(1, {0, 1}, 1);  // reset (0), one step (0), then 1
    EXPECT_EQ(Rzt2dAnimNextFrame(anim), 2);
    applied(1, {}, 1);
    // Outside the keyframes nothing moves.
    Rzt2dAnimGotoFrame(anim, props, 4);
    Rzt2dAnimGotoFrame(anim, props, -1);
    EXPECT_EQ(Rzt2dAnimCurrentFrame(anim), 1);

    // After a reset there is no current keyframe; going to 2 makes 2 current.
    Rzt2dAnimReset(anim, props);
    EXPECT_EQ(Rzt2dAnimCurrentFrame(anim), -1);
    EXPECT_EQ(Rzt2dAnimNextFrame(anim), 0);
    applied(2, {0, 1, 2}, 2);
    EXPECT_EQ(Rzt2dAnimNextFrame(anim), 3);

    // Stepping back from 2 applies 2 and 1 and leaves 0 current; past the
    // first nothing is current.
    Rzt2dAnimStep(anim, props, -2);
    EXPECT_EQ(Rzt2dAnimCurrentFrame(anim), 0);
    EXPECT_EQ(Rzt2dAnimNextFrame(anim), 1);
    Rzt2dAnimStep(anim, props, -5);
    EXPECT_EQ(Rzt2dAnimCurrentFrame(anim), -1);
    Rzt2dAnimStep(anim, props, 9);
    EXPECT_EQ(Rzt2dAnimCurrentFrame(anim), 3);
    EXPECT_EQ(Rzt2dAnimNextFrame(anim), 4);
    EXPECT_TRUE(Rzt2dDirectorDelete(director));
}

TEST_F(AnimTest, LastKeyframeIsTheLatestAndOneKeyframeHasNoNext) {
    rzfix::Director d;
    d.hasScene = true;
    rzfix::DirectorAnimation a;
    a.keyframes = {Keyframe{1.0f, {}}, Keyframe{5.0f, {}}, Keyframe{5.0f, {}}, Keyframe{2.0f, {}}};
    rzfix::DirectorAnimation one;
    one.keyframes = {Keyframe{0, {}}};
    one.parent = 0;
    one.object = 0;
    d.animations = {a, one};
    d.scene.children = {Scene()};
    Bytes bytes = rzfix::DirectorStream(d);
    Rzt2dDirector *director = Read(bytes);
    ASSERT_NE(director, nullptr);
    Rzt2dAnim *anim = &Rzt2dDirectorAnimationSlot(director, 0)->animation;
    EXPECT_EQ(Rzt2dAnimFrameCount(anim), 4);
    Rzt2dAnim *single = &Rzt2dDirectorAnimationSlot(director, 1)->animation;
    EXPECT_EQ(Rzt2dAnimCurrentFrame(single), 0);
    EXPECT_EQ(Rzt2dAnimNextFrame(single), 1);
    EXPECT_EQ(Rzt2dDirectorAnimationObject(director, 1), Rzt2dSceneChild(director->scene, 0));
    // A slot's object is hidden when read; the scene's own is not.
    EXPECT_EQ(Rzt2dSceneChild(director->scene, 0)->flags & RZT2D_OBJECT_VISIBLE, 0u);
    EXPECT_NE(director->scene->flags & RZT2D_OBJECT_VISIBLE, 0u);
    EXPECT_TRUE(Rzt2dDirectorDelete(director));

    // Straight from the keyframe reader: last is the first of the latest.
    Rzt2dAnim fresh;
    Rzt2dAnimInit(&fresh);
    Bytes keyframes;
    rzfix::Body body;
    body.i32(4);
    for (RzReal t : {1.0f, 5.0f, 5.0f, 2.0f}) body.f32(t).append(rzfix::KeyframeSetChunk(Keyframe{t, {}}));
    RzMemoryStreamResult block = {body.bytes.data(), static_cast<RzUInt32>(body.bytes.size())};
    RzByteStream *stream = RzByteStreamOpen(RZ_STREAM_MEMORY, RZ_STREAM_READ, &block);
    Rzt2dAnimProps none = {};
    ASSERT_EQ(Rzt2dAnimReadStream(&fresh, stream, &none), &fresh);
    RzByteStreamClose(stream, nullptr);
    EXPECT_EQ(Rzt2dAnimNextFrame(&fresh), 0);
    EXPECT_EQ(fresh.last, static_cast<Rzt2dKeyframe *>(RzGrowArrayAt(fresh.keyframes, 1)));
    Rzt2dAnimDestroyKeyframes(&fresh, &none);
}

}  // namespace
