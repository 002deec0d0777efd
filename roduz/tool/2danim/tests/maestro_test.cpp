// Directors read from streams written by the director writer: buttons driven
// by pointer and button messages through the transition table, message
// lists and the queue, the handler, and bad input failing cleanly.
#include <cstring>
#include <vector>

#include "dirtest.h"

using rzfix::Bytes;
using rzfix::DirectorMessage;
using rzfix::Keyframe;
using rzfix::KeyframeEntry;

namespace {

class MaestroTest : public dirtest::DirectorTest {
protected:
    // A scene whose child 0 is a button object: child 0 its hit area (the
    // unit square), children 1 to 3 its state objects. Button 0 (id 7) has
    // the flags given and slots naming lists 0, 1, 2: list 0 plays, list 1
    // stops, list 2 is a type-9 message. Animation 0 animates the scene with
    // one keyframe whose cel lists the button.
    rzfix::Director Buttoned(RzInt32 flags) const {
        rzfix::Director d;
        d.hasScene = true;
        d.scene.children = {Scene({Scene({Region()}), Scene(), Scene(), Scene()})};
        rzfix::DirectorButton button;
        button.id = 7;
        button.object = 0;
        button.flags = flags;
        button.slots = {0, 1, 2};
        d.buttons = {button};
        d.messages = {{2, -1, 0, 0}, {0, -1, 0, 0}, {1, -1, 0, 0}, {0, -1, 0, 0}, {9, -1, 0, 0}, {0, -1, 0, 0}};
        d.lists = {0, 2, 4};
        rzfix::DirectorAnimation a;
        a.cels = {{0}};
        a.keyframes = {Keyframe{0, {}}};
        d.animations = {a};
        return d;
    }
    // Visibility of the button's state objects 1 to 3.
    static std::vector<int> Shown(Rzt2dDirector *director) {
        Rzt2dObject *button = Rzt2dSceneChild(director->scene, 0);
        std::vector<int> shown;
        for (RzInt32 i = 1; i <= 3; ++i) shown.push_back((Rzt2dSceneChild(button, i)->flags & RZT2D_OBJECT_VISIBLE) ? 1 : 0);
        return shown;
    }
    static Rzt2dMessage *Send(Rzt2dDirector *director, RzInt32 type, RzInt32 target, RzInt32 p1, RzInt32 p2) {
        static Rzt2dMessage message;
        message = Rzt2dMessage{type, target, p1, p2};
        return director->handler(director, &message);
    }

    // A director with a bit of everything: named labels, a scene with a
    // shape, a button with its region and state objects, lists, messages,
    // and two animations with cels and keyframes of every part.
    Bytes Everything() {
        brush = Rzt2dBrushCreate();
        rzfix::Director d = Buttoned(0x5F);
        d.values[2] = 9;
        d.labels = {{"start", 1, 0}, {"", 0, 1}};
        rzfix::SceneObject shape;
        shape.type = RZT2D_OBJECT_SHAPE;
        d.scene.children.push_back(shape);
        d.scene.children.push_back(Scene({Scene(), Scene()}));
        d.reps = {{{1, square, brush}}};
        d.messages.push_back({12, 0, -1, 1});
        d.messages.push_back({5, 1, 0, 0});
        d.messages.push_back({0, -1, 0, 0});
        d.lists.push_back(6);
        KeyframeEntry every;
        every.parts = 0x1F;
        every.child = 1;
        every.part4[1] = 2;
        rzfix::DirectorAnimation sub;
        sub.parent = 0;
        sub.object = 2;
        sub.cels = {{}, {0}};
        sub.keyframes = {Keyframe{0, {every}}, Keyframe{1, {every, every}}};
        d.animations.push_back(sub);
        Bytes bytes = rzfix::DirectorStream(d);
        Rzt2dBrushDestroy(brush);
        return bytes;
    }

    Rzt2dBrush *brush = nullptr;
};

TEST_F(MaestroTest, NewDirectorStartsEmptyWithThePointerFarAway) {
    Rzt2dDirector *director = Rzt2dDirectorCreate();
    ASSERT_NE(director, nullptr);
    EXPECT_EQ(director->pointerX, 4294967296.0f);
    EXPECT_EQ(director->pointerY, 4294967296.0f);
    EXPECT_EQ(director->pressed, 0);
    EXPECT_EQ(director->currentAnimation, -1);
    EXPECT_EQ(director->scene, nullptr);
    EXPECT_EQ(director->queue->count, 0);
    EXPECT_EQ(director->handler, Rzt2dDirectorDefaultHandler);
    // Pixels to units from the bound 640 × 480 raster.
    EXPECT_FLOAT_EQ(director->pointerScaleY, 1.0f / 480);
    EXPECT_FLOAT_EQ(director->pointerScaleX, 1.0f / 480);
    EXPECT_EQ(director->pointerScaleX2, 1.0f);
    EXPECT_EQ(director->transitions[7].mask, 0xA00);
    EXPECT_EQ(director->transitions[13].mask, 0x1100);
    EXPECT_EQ(Rzt2dDirectorLabel(director, 0), nullptr);
    EXPECT_EQ(Rzt2dDirectorAnimationObject(director, 0), nullptr);
    EXPECT_TRUE(Rzt2dDirectorDelete(director));
    EXPECT_EQ(PoolEntriesInUse(), 0);

    // Read: the button shows its first state object, and a press where the
    // pointer has never been is over nothing (entry 1: no transition).
    director = Read(rzfix::DirectorStream(Buttoned(0x1F)));
    ASSERT_NE(director, nullptr);
    EXPECT_EQ(Shown(director), (std::vector<int>{1, 0, 0}));
    Rzt2dObject *region = Rzt2dSceneChild(Rzt2dSceneChild(Rzt2dSceneChild(director->scene, 0), 0), 0);
    EXPECT_FALSE(Rzt2dPickRegionIsPointIn(region, director->pointerX, director->pointerY));
    ASSERT_NE(Send(director, RZT2D_MESSAGE_POINTER_BUTTON, -1, 1, 0), nullptr);
    EXPECT_EQ(Rzt2dDirectorButton(director, 0)->state, RZT2D_BUTTON_PRESSED);
    EXPECT_EQ(director->queue->count, 0);
    EXPECT_EQ(director->pressed, 1);
    EXPECT_TRUE(Rzt2dDirectorDelete(director));
}

TEST_F(MaestroTest, PointerAndButtonMessagesFollowTheTransitionTable) {
    // Active, three state objects, transitions 0x10 (slot 0) and 0x40 (slot 1).
    Rzt2dDirector *director = Read(rzfix::DirectorStream(Buttoned(0x1 | 0xE | 0x10 | 0x40)));
    ASSERT_NE(director, nullptr);
    struct Step {
        const char *name;
        RzInt32 type, p1, p2;
        std::vector<int> shown;
        RzInt32 state;
        RzInt32 queued;     // messages queued so far
        RzInt32 lastType;   // type of the last one queued
    };
    const Step steps[] = {
        // Pixel (240, 240) is 2D (0.5, 0.5): entry 2, mask 0x10 posts list 0.
        {"move onto the released button", RZT2D_MESSAGE_POINTER_MOVED, 240, 240, {0, 0, 1}, 1, 1, 2},
        // From state 2: entry 11, mask 0x40 posts list 1.
        {"press over it", RZT2D_MESSAGE_POINTER_BUTTON, 1, 0, {0, 1, 0}, 3, 2, 1},
        // Pixel (600, 10) is off the square: entry 13, mask 0x1100 names no transition.
        {"move off while pressed", RZT2D_MESSAGE_POINTER_MOVED, 600, 10, {1, 0, 0}, 2, 2, 1},
        // Entry 4 · 1 + 0: mask 0x400, not one of the button's.
        {"release off it", RZT2D_MESSAGE_POINTER_BUTTON, 0, 0, {1, 0, 0}, 0, 2, 1},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.name);
        ASSERT_NE(Send(director, s.type, -1, s.p1, s.p2), nullptr);
        EXPECT_EQ(Shown(director), s.shown);
        EXPECT_EQ(Rzt2dDirectorButton(director, 0)->state, s.state);
        ASSERT_EQ(director->queue->count, s.queued);
        EXPECT_EQ(director->queue->messages[s.queued - 1].type, s.lastType);
        EXPECT_EQ(director->queue->messages[s.queued - 1].target, 0);  // the animation walked
        EXPECT_EQ(director->currentAnimation, -1);
    }
    EXPECT_FLOAT_EQ(director->pointerX, 1.25f);
    EXPECT_FLOAT_EQ(director->pointerY, 1.0f - 10.0f / 480);

    // An inactive button does not react.
    Rzt2dDirectorButton(director, 0)->flags &= ~RZT2D_BUTTON_ACTIVE;
    Send(director, RZT2D_MESSAGE_POINTER_MOVED, -1, 240, 240);
    EXPECT_EQ(Rzt2dDirectorButton(director, 0)->state, 0);
    EXPECT_TRUE(Rzt2dDirectorDelete(director));
}

TEST_F(MaestroTest, TransitionSlotCountsTheButtonsTransitionBitsUpToTheMask) {
    Rzt2dButton button = {};
    button.flags = 0x1 | 0x2 | 0x10 | 0x20 | 0x40;
    const struct {
        RzInt32 mask, slot;
    } cases[] = {{0x10, 0}, {0x20, 1}, {0x40, 2}, {0x80, -1}, {0x1100, -1}, {0xA00, -1}, {0x2, -1}};
    for (const auto &c : cases) EXPECT_EQ(Rzt2dButtonTransitionSlot(&button, c.mask), c.slot) << c.mask;

    // Message 13 posts the list of that slot of the button with the id.
    Rzt2dDirector *director = Read(rzfix::DirectorStream(Buttoned(button.flags)));
    ASSERT_NE(director, nullptr);
    ASSERT_NE(Send(director, RZT2D_MESSAGE_BUTTON_TRANSITION, 0, 7, 0x20), nullptr);
    ASSERT_NE(Send(director, RZT2D_MESSAGE_BUTTON_TRANSITION, 0, 7, 0x40), nullptr);
    ASSERT_NE(Send(director, RZT2D_MESSAGE_BUTTON_TRANSITION, 0, 8, 0x40), nullptr);  // no such id
    EXPECT_EQ(Send(director, RZT2D_MESSAGE_BUTTON_TRANSITION, 0, -1, 0x40), nullptr);
    ASSERT_EQ(director->queue->count, 2);
    EXPECT_EQ(director->queue->messages[0].type, 1);
    EXPECT_EQ(director->queue->messages[1].type, 9);
    EXPECT_EQ(director->queue->messages[1].target, 0);
    EXPECT_TRUE(Rzt2dDirectorDelete(director));
}

TEST_F(MaestroTest, ListsQueueWithTheirTargetsOrNotAtAll) {
    rzfix::Director d;
    d.labels = {{"five", 0, 5}, {"", 0, 2}};
    d.messages = {{12, -1, -1, 3}, {2, -1, 0, 0}, {0, -1, 0, 0},  // list 0
                  {1, 0, 0, 0}, {12, 1, 0, 1}, {3, -1, 0, 0}, {0, -1, 0, 0},  // list 1
                  {0, -1, 0, 0}};  // list 2: empty
    d.lists = {0, 3, 7};
    Rzt2dDirector *director = Read(rzfix::DirectorStream(d));
    ASSERT_NE(director, nullptr);
    Rzt2dMessageQueue *queue = director->queue;
    ASSERT_EQ(Rzt2dDirectorPostMessageList(director, 0), director);
    ASSERT_EQ(queue->count, 1);
    EXPECT_EQ(queue->messages[0].type, 2);
    EXPECT_EQ(queue->messages[0].target, 3);
    // Label 0's value as the target; then the current animation (4) plus
    // label 1's value.
    director->currentAnimation = 4;
    ASSERT_EQ(Rzt2dDirectorPostMessageList(director, 1), director);
    ASSERT_EQ(queue->count, 3);
    EXPECT_EQ(queue->messages[1].target, 5);
    EXPECT_EQ(queue->messages[2].target, 6);
    EXPECT_EQ(Rzt2dDirectorPostMessageList(director, 2), director);
    EXPECT_EQ(queue->count, 3);
    EXPECT_EQ(Rzt2dDirectorPostMessageList(director, 3), nullptr);
    EXPECT_EQ(Rzt2dDirectorPostMessageList(director, -1), nullptr);

    // Up to 64 pending: a list that does not fit (type-12 messages count)
    // adds nothing.
    queue->count = 63;
    EXPECT_EQ(Rzt2dDirectorPostMessageList(director, 0), nullptr);
    EXPECT_EQ(queue->count, 63);
    queue->count = 62;
    EXPECT_EQ(Rzt2dDirectorPostMessageList(director, 0), director);
    EXPECT_EQ(queue->count, 63);
    queue->count = 64;
    EXPECT_EQ(Rzt2dDirectorPostMessageList(director, 0), nullptr);
    EXPECT_EQ(Rzt2dDirectorPostMessageList(director, 2), director);  // empty: fits
    EXPECT_EQ(queue->count, 64);
    EXPECT_TRUE(Rzt2dDirectorDelete(director));
}

TEST_F(MaestroTest, TargetsResolveRelativeToTheCurrentAnimation) {
    rzfix::Director d;
    d.hasScene = true;
    d.scene.children = {Scene({Scene()})};
    d.labels = {{"", 0, 4}};
    rzfix::DirectorAnimation top, child, grandchild;
    child.parent = 0, child.object = 0;
    grandchild.parent = 1, grandchild.object = 0;
    d.animations = {top, child, grandchild};
    Rzt2dDirector *director = Read(rzfix::DirectorStream(d));
    ASSERT_NE(director, nullptr);
    const struct {
        const char *name;
        Rzt2dMessage message;
        RzInt32 t, expected;
    } cases[] = {
        {"absolute", {12, -1, -1, 3}, 2, 3},
        {"relative", {12, -1, 0, 2}, 1, 3},
        {"one parent up", {12, -1, 1, 0}, 2, 1},
        {"two up plus one", {12, -1, 2, 1}, 2, 1},
        {"above the top", {12, -1, 3, 0}, 2, -1},
        {"mode below -1", {12, -1, -2, 9}, 2, 2},
        {"label value", {12, 0, -1, 0}, 1, 4},
        {"missing label", {12, 0, -1, 3}, 1, 1},
    };
    for (const auto &c : cases) EXPECT_EQ(Rzt2dMessageResolveTarget(director, &c.message, c.t), c.expected) << c.name;
    EXPECT_TRUE(Rzt2dDirectorDelete(director));
}

TEST_F(MaestroTest, HandlerMovesAnimationsAndRefusesWhatItCannotDo) {
    rzfix::Director d;
    d.hasScene = true;
    d.labels = {{"", 0, 2}};
    rzfix::DirectorAnimation a;
    a.keyframes = {Keyframe{0, {}}, Keyframe{1, {}}, Keyframe{2, {}}};
    d.animations = {a};
    Rzt2dDirector *director = Read(rzfix::DirectorStream(d));
    ASSERT_NE(director, nullptr);
    Rzt2dAnimSlot *slot = Rzt2dDirectorAnimationSlot(director, 0);
    const struct {
        const char *name;
        Rzt2dMessage message;
        bool handled;
        RzInt32 frame, state;
    } cases[] = {
        {"play", {2, 0, 0, 0}, true, 0, 3},
        {"stop", {1, 0, 0, 0}, true, 0, 2},
        {"next", {3, 0, 0, 0}, true, 1, 2},
        {"next", {3, 0, 0, 0}, true, 2, 2},
        {"next past the last", {3, 0, 0, 0}, true, 2, 2},
        {"previous", {4, 0, 0, 0}, true, 1, 2},
        {"go to 0", {5, 0, 0, 0}, true, 0, 2},
        {"go to label 0", {6, 0, 0, 0}, true, 2, 2},
        {"go past the keyframes", {5, 0, 7, 0}, true, 2, 2},
        {"label that is not there", {6, 0, 1, 0}, true, 2, 2},
        {"nothing", {7, 0, 0, 0}, true, 2, 2},
        {"target change at the handler", {12, -1, -1, 0}, false, 2, 2},
        {"type without a case", {14, 0, 0, 0}, false, 2, 2},
        {"target naming no animation", {3, 1, 0, 0}, false, 2, 2},
        {"target -1 outside", {2, -1, 0, 0}, false, 2, 2},
    };
    for (const auto &c : cases) {
        Rzt2dMessage m = c.message;
        EXPECT_EQ(Rzt2dDirectorDefaultHandler(director, &m) != nullptr, c.handled) << c.name;
        EXPECT_EQ(Rzt2dAnimCurrentFrame(&slot->animation), c.frame) << c.name;
        EXPECT_EQ(slot->state, c.state) << c.name;
    }
    EXPECT_TRUE(Rzt2dDirectorDelete(director));
}

// A director built byte by byte from the stream layout, not by the writer.
TEST_F(MaestroTest, HandBuiltDirectorReadsFieldByField) {
    const RzUInt32 stamp = RzChunkStampEncode(0x36003, 0xFFFF);
    rzfix::Body b;
    b.i32(0).i32(11).i32(12).i32(13).i32(14);                 // ignored, four values
    b.i32(1).i32(2).raw("go", 2).i32(3).i32(0);              // one label "go", kind 3, value 0
    b.i32(0);                                                 // no scene
    b.i32(1).i32(0).i32(2).i32(5).i32(0).i32(1).i32(0).i32(-1);  // a button: id 5, 2 slots
    b.i32(1).i32(0);                                          // one list at message 0
    b.i32(2).i32(2).i32(-1).i32(0).i32(0).i32(0).i32(-1).i32(0).i32(0);  // play, end
    b.i32(1);                                                 // one animation
    b.i32(1).i32(-1).i32(-1).i32(1).i32(0).i32(-1);           // a cel listing button 0
    b.i32(-1).i32(-1).u32(0x1B2).u32(0).u32(stamp);           // parent, object, a chunk header
    b.i32(1).f32(0.5f).u32(0x1B0).u32(28).u32(stamp);         // one keyframe at 0.5
    b.i32(0).f32(1.5f).i32(1).u32(0x8).i32(0).i32(5).i32(7);  // its set: part 3, visible 5, value 7
    Rzt2dDirector *director = Read(b.bytes);
    ASSERT_NE(director, nullptr);
    EXPECT_EQ(director->values[0], 11);
    EXPECT_EQ(director->values[3], 14);
    EXPECT_STREQ(static_cast<const char *>(RzGrowArrayData(director->labelNames)), "go");
    EXPECT_EQ(Rzt2dDirectorLabel(director, 0)->kind, 3);
    const Rzt2dButton *button = Rzt2dDirectorButton(director, 0);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->id, 5);
    EXPECT_EQ(button->slots[0], 0);
    EXPECT_EQ(button->slots[1], -1);
    EXPECT_EQ(button->slots[2], -1);
    EXPECT_EQ(RzGrowArrayCount(director->messages), 2);
    Rzt2dAnimSlot *slot = Rzt2dDirectorAnimationSlot(director, 0);
    EXPECT_EQ(slot->state, RZT2D_ANIM_SLOT_READ);
    EXPECT_EQ(Rzt2dCelButtonCount(Rzt2dCelListCel(slot->cels, 0)), 1);
    EXPECT_EQ(Rzt2dAnimCurrentFrame(&slot->animation), 0);
    EXPECT_EQ(slot->animation.time, 0.5f);
    const Rzt2dKeyframeSet *set = slot->animation.current->set;
    EXPECT_EQ(set->value, 1.5f);
    ASSERT_EQ(set->size, 48);
    RzInt32 words[12];
    std::memcpy(words, set->data, sizeof words);
    EXPECT_EQ(words[0], 0x8);
    EXPECT_EQ(words[4], 1);
    EXPECT_EQ(words[5], 7);
    EXPECT_EQ(words[8], 0x20);
    EXPECT_EQ(director->currentAnimation, -1);
    EXPECT_TRUE(Rzt2dDirectorDelete(director));
}

// Patches the 32-bit word at an offset.
Bytes Patched(Bytes bytes, std::size_t at, RzInt32 value) {
    RzStoreLE32(bytes.data() + at, static_cast<RzUInt32>(value));
    return bytes;
}

TEST_F(MaestroTest, BadStreamsFailWithNothingLeft) {
    const Bytes good = Everything();
    // Warm the engine's pools so a failed read compares block for block.
    Rzt2dDirector *director = Read(good);
    ASSERT_NE(director, nullptr);
    EXPECT_EQ(director->values[2], 9);
    EXPECT_STREQ(reinterpret_cast<const char *>(RzGrowArrayData(director->labelNames)) +
                     Rzt2dDirectorLabel(director, 0)->name,
                 "start");
    EXPECT_EQ(Rzt2dDirectorLabel(director, 1)->name, -1);
    Rzt2dDirectorDelete(director);
    EXPECT_EQ(PoolEntriesInUse(), 0);
    const long live = rztest::Allocator().liveBlocks;
    for (std::size_t n = 0; n < good.size(); ++n) {
        EXPECT_EQ(Read(Bytes(good.begin(), good.begin() + static_cast<long>(n))), nullptr) << n;
        EXPECT_EQ(rztest::Allocator().liveBlocks, live) << n;
        EXPECT_EQ(PoolEntriesInUse(), 0) << n;
    }
    rztest::TakeError();

    // Lying counts: a bare director holds the label count at 20, the button
    // count at 28 and slots per button at 36, then the list, message and
    // animation counts at 40, 44 and 48.
    const Bytes bare = rzfix::DirectorStream(rzfix::Director());
    ASSERT_EQ(bare.size(), 52u);
    auto with = [&](auto edit) {
        rzfix::Director d = Buttoned(0x1F);
        edit(d);
        return rzfix::DirectorStream(d);
    };
    struct Case {
        const char *name;
        Bytes bytes;
    };
    const Case cases[] = {
        {"label count past the stream", Patched(bare, 20, 0x7FFFFFFF)},
        {"negative label count", Patched(bare, 20, -1)},
        {"button count past the stream", Patched(bare, 28, 0x10000000)},
        {"negative button count", Patched(bare, 28, -3)},
        {"33 slots per button", Patched(bare, 36, 33)},
        {"negative slots per button", Patched(bare, 36, -1)},
        {"list count past the stream", Patched(bare, 40, 0x40000000)},
        {"message count past the stream", Patched(bare, 44, 0x7FFFFFFF)},
        {"animation count past the stream", Patched(bare, 48, 0x7FFFFFFF)},
        {"negative animation count", Patched(bare, 48, -1)},
        {"label name past the stream", with([](rzfix::Director &d) { d.labels = {{"x", 0, 0}}; })},
        {"message type 17", with([](rzfix::Director &d) { d.messages[0].type = 17; })},
        {"negative message type", with([](rzfix::Director &d) { d.messages[0].type = -1; })},
        {"message target naming no label", with([](rzfix::Director &d) { d.messages[0].target = 0; })},
        {"message target below -1", with([](rzfix::Director &d) { d.messages[0].target = -2; })},
        {"list past the messages", with([](rzfix::Director &d) { d.lists[1] = 6; })},
        {"negative list", with([](rzfix::Director &d) { d.lists[1] = -1; })},
        {"list with no end", with([](rzfix::Director &d) { d.messages.back().type = 9; })},
        {"cel naming no button", with([](rzfix::Director &d) { d.animations[0].cels[0] = {1}; })},
        {"negative cel button", with([](rzfix::Director &d) { d.animations[0].cels[0] = {-1}; })},
        {"parent not an earlier slot", with([](rzfix::Director &d) { d.animations[0].parent = 0; })},
        {"object naming no child", with([](rzfix::Director &d) {
             d.animations.push_back(d.animations[0]);
             d.animations[1].parent = 0;
             d.animations[1].object = 5;
         })},
        {"object of a non-scene", with([this](rzfix::Director &d) {
             d.animations.push_back(d.animations[0]);
             d.animations[1].object = 0;
             d.animations.push_back(d.animations[0]);
             d.animations[2].parent = 1;
             d.animations[2].object = 0;
             d.scene.children[0] = Region();
         })},
        {"keyframe count past the stream", with([](rzfix::Director &d) {
             d.animations[0].keyframes.clear();
             d.labels = {};
         })},
    };
    for (const Case &c : cases) {
        Bytes bytes = c.bytes;
        if (std::string(c.name) == "label name past the stream") {
            bytes = Patched(bytes, 24, 0x7FFFFFF0);  // the name length
        }
        if (std::string(c.name) == "keyframe count past the stream") {
            bytes = Patched(bytes, bytes.size() - 4, 0x7FFFFFFF);
        }
        EXPECT_EQ(Read(bytes), nullptr) << c.name;
        EXPECT_EQ(rztest::Allocator().liveBlocks, live) << c.name;
        EXPECT_EQ(PoolEntriesInUse(), 0) << c.name;
        rztest::TakeError();
    }
    // The unpatched streams read: the failures come from the lies.
    for (const Bytes &b : {bare, with([](rzfix::Director &) {})}) {
        director = Read(b);
        EXPECT_NE(director, nullptr);
        Rzt2dDirectorDelete(director);
    }
    // Animations over no object (no scene; a later slot naming no child)
    // read, and the pointer finds no button through them.
    director = Read(with([](rzfix::Director &d) {
        d.hasScene = false;
        d.animations.push_back(d.animations[0]);
    }));
    ASSERT_NE(director, nullptr);
    EXPECT_EQ(Rzt2dDirectorAnimationObject(director, 1), nullptr);
    EXPECT_NE(Send(director, RZT2D_MESSAGE_POINTER_MOVED, -1, 240, 240), nullptr);
    EXPECT_NE(Send(director, RZT2D_MESSAGE_POINTER_BUTTON, -1, 1, 0), nullptr);
    EXPECT_EQ(Rzt2dDirectorButton(director, 0)->state, 0);
    EXPECT_EQ(director->queue->count, 0);
    Rzt2dDirectorDelete(director);
}

TEST_F(MaestroTest, OutOfMemoryAnywhereFailsCleanly) {
    const Bytes good = Everything();
    Rzt2dDirectorDelete(Read(good));
    rztest::OutOfMemoryOptions options;
    options.afterFailure = [](long n) { EXPECT_EQ(PoolEntriesInUse(), 0) << n; };
    const long calls = rztest::OutOfMemorySweep(
        [&] {
            Rzt2dDirector *director = Read(good);
            if (!director) return false;
            Rzt2dDirectorDelete(director);
            return true;
        },
        options);
    EXPECT_GT(calls, 20);
}

}  // namespace
