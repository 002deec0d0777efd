// The HUD on the fake engine with its screen-primitive entry and render
// states recorded: bitmap text and its escapes, glyph batching, quads of one
// state gathered into one list and split where the state changes, the HUD
// pass (once a frame, newest widget first, states saved and put back), the
// button names of a fake keyboard, the debug overlay's queue, the timer,
// the counter, the tiled strip and the demo-end picture.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "appshell.h"
#include "bacamera.h"
#include "badevice.h"
#include "baraster.h"
#include "barendst.h"
#include "batexdict.h"
#include "batextur.h"
#include "commandpacket.h"
#include "debugtextoverlay.h"
#include "listnode.h"
#include "enginestart.h"
#include "entityfactory.h"
#include "frameloop.h"
#include "fwmath.h"
#include "fwsettings.h"
#include "fwtestfixture.h"
#include "gameevents.h"
#include "gamerandom.h"
#include "hud.h"
#include "hudcounter.h"
#include "hudicon.h"
#include "hudtext.h"
#include "hudtimer.h"
#include "message.h"
#include "worldmessages.h"
#include "levelmanager.h"
#include "pipe/p2/baim3d.h"
#include "plinputmanager.h"

namespace {

// One recorded primitive call together with the states in force at that moment. The vertices are
// copied, so a test can still read them after the drawing code has refilled its own buffer, and
// the raster pointer serves only for comparing.
struct Draw {
    RzInt32 type;
    std::vector<RzIm2DVertex> vertices;
    void *raster;
    RzInt32 sourceBlend;
    RzInt32 destinationBlend;
    RzInt32 addressing;
};

// The three recorders sit at namespace scope because the device calls plain functions that carry
// no pointer to the test. They outlive a single test, which is why SetUp empties them.
std::vector<Draw> draws;
std::map<RzInt32, std::intptr_t> states;
// The sets in call order. The map cannot tell a state that was set to 0 from one that was not set
// at all, since reading a missing key creates it with 0; this list can.
std::vector<std::pair<RzInt32, std::intptr_t>> stateSets;

// The states are looked up at the time of the call, so a quad that waits in a list is recorded
// with the states in force when the list goes out, not with those of the moment it was asked for.
// A state not yet set is recorded as 0.
RzBool RecordPrimitive(RzInt32 type, const void *vertices, RzInt32 count) {
    const RzIm2DVertex *v = static_cast<const RzIm2DVertex *>(vertices);
    draws.push_back(
        {type, std::vector<RzIm2DVertex>(v, v + count), reinterpret_cast<void *>(states[RZ_RS_TEXTURE_RASTER]),
         static_cast<RzInt32>(states[RZ_RS_SOURCE_BLEND]), static_cast<RzInt32>(states[RZ_RS_DESTINATION_BLEND]),
         static_cast<RzInt32>(states[RZ_RS_TEXTURE_ADDRESS])});
    return 1;
}

// The device passes pointers and plain integers through the same void pointer, so the value is
// kept as an intptr_t, which is wide enough for both.
RzBool SetState(RzInt32 state, void *value) {
    states[state] = reinterpret_cast<std::intptr_t>(value);
    stateSets.push_back({state, reinterpret_cast<std::intptr_t>(value)});
    return 1;
}

// Only the raster is written out as a whole pointer. Writing a pointer's width for the other
// states would overrun a caller's 32-bit variable where pointers have 64 bits. A state that was
// not set reads as 0, and that is then the value a save and restore puts back.
RzBool GetState(RzInt32 state, void *out) {
    if (state == RZ_RS_TEXTURE_RASTER) {
        *static_cast<void **>(out) = reinterpret_cast<void *>(states[state]);
    } else {
        *static_cast<RzInt32 *>(out) = static_cast<RzInt32>(states[state]);
    }
    return 1;
}

// A keyboard that names every scan code "K<code>", or gives a long name.
class FakeKeyboard : public plKeyboardBase {
public:
    bool create(std::int32_t) override { return true; }
    void destroy() override {}
    bool setCoopLevel() override { return true; }
    bool acquire() override { return true; }
    bool update() override { return true; }
    bool testKeyState(std::int32_t, std::int32_t) const override { return false; }
    plKeyEvent popTypedKey() override { return {0, 0, 0}; }
    void clearTypedKeys() override {}
    const char *getKeyName(std::int32_t scan) override {
        // 500 characters is far more than the 128-byte limit the button name test checks against,
        // so a copy without a bound would show.
        if (longNames) {
            name_ = std::string(500, 'W');
        } else {
            name_ = "K" + std::to_string(scan);
        }
        // The pointer leads into name_ and holds only until the next call, which replaces the
        // string. Code that needs two names at once has to copy the first.
        return name_.c_str();
    }
    void clearKeyStates() override {}
    bool longNames = false;

private:
    std::string name_;
};
FakeKeyboard fakeKeyboard;

// A widget that notes when it draws.
std::vector<int> renderOrder;
// Replaces Render, so the HUD pass can be watched for which widgets it calls and in what order
// without a quad being drawn. The tag stands for the order of creation.
class NotingHud : public Hud {
public:
    NotingHud(const CCommandPacket &packet, int tag) : Hud(packet), tag_(tag) {}
    void Render(RzCamera *) override { renderOrder.push_back(tag_); }

private:
    int tag_;
};

class HudTest : public fwtest::FrameworkTest {
protected:
    void SetUp() override {
        fwtest::FrameworkTest::SetUp();
        draws.clear();
        states.clear();
        stateSets.clear();
        renderOrder.clear();
        // The whole device block is copied before three of its functions and its near depth are
        // replaced, so TearDown can put everything back with one assignment.
        savedDevice_ = RzEngineInstance->device;
        RzEngineInstance->device.im2DPrimitive = RecordPrimitive;
        RzEngineInstance->device.setRenderState = SetState;
        RzEngineInstance->device.getRenderState = GetState;
        // An unusual depth on purpose: glyphs and quads are expected to carry z 0.25, which shows
        // that they take it from the device and not from a constant.
        RzEngineInstance->device.zBufferNear = 0.25f;
        camera_ = CreateCamera(640, 480, 24);
        ASSERT_NE(camera_, nullptr);
        MainCamera = camera_;
        dictionary_ = RzTextureDictionaryNew();
        ASSERT_NE(dictionary_, nullptr);
        // Widgets name their textures in their packets, "digits" for example, so the dictionary
        // has to be current before a test creates one.
        RzTextureDictionaryMakeCurrent(dictionary_);
        falpha_ = Texture("falpha", 64, 64);
        fpunc_ = Texture("fpunc", 32, 32);
        buttons_ = Texture("pc_butn", 32, 32);
        Texture("digits", 64, 64);
        // The template supplies the cells and widths that the expected pen positions rest on. The
        // letter and punctuation textures are put in by hand.
        font_ = HudFontTemplate();
        font_.textures[HUD_FONT_ALPHA] = falpha_;
        font_.textures[HUD_FONT_PUNCT] = fpunc_;
        HudKeyboard = [] { return static_cast<plKeyboardBase *>(&fakeKeyboard); };
        fakeKeyboard.longNames = false;
        // Tests write into the global binding table, so it is saved whole here and copied back in
        // TearDown.
        std::memcpy(savedBindings_, InputBindings, sizeof savedBindings_);
        // The HUD pass remembers the frame it last drew. As FrameCounter starts at 100 for each
        // test, a pass in one test would otherwise count as already done because an earlier test
        // drew in frame 100.
        HudForgetLastFrame();
        FrameCounter = 100;
    }
    void TearDown() override {
        // Entities go first, while the camera, the dictionary and its textures still exist. The
        // deferred list operations are worked off directly afterwards, before anything else is
        // taken down.
        DeleteAllEntities();
        ProcessDeferredListOps();
        DebugTextOverlayDestroy();
        std::memcpy(InputBindings, savedBindings_, sizeof savedBindings_);
        LanguageIndex = 0;
        HudKeyboard = [] { return plInputManager::getKeyboard(); };
        // The dictionary stops being the current one before it is deleted, so no lookup can reach
        // it through a stale pointer.
        RzTextureDictionaryMakeCurrent(nullptr);
        RzTextureDictionaryDelete(dictionary_);
        MainCamera = nullptr;
        DestroyCamera(camera_);
        RzEngineInstance->device = savedDevice_;
        fwtest::FrameworkTest::TearDown();
    }
    // Makes a texture that can be found by its name through the dictionary. The null check is an
    // EXPECT because the ASSERT macros return without a value and do not compile in a function
    // that returns one.
    RzNamedTexture *Texture(const char *name, RzInt32 w, RzInt32 h) {
        RzNamedTexture *t = RzNamedTextureNew(RzDeviceRasterNew(w, h, 32, RZ_RASTER_TEXTURE));
        EXPECT_NE(t, nullptr);
        RzNamedTextureSetName(t, name);
        RzTextureDictionaryInsert(dictionary_, t);
        return t;
    }
    // Draws at placement (10, 20) and returns the pen's x at the end, so text that draws nothing
    // returns 10. The colour 200, 100, 50 with alpha 255 packs to 0xFFC86432, and 5 and 6 are the
    // source and destination blends. Without a texture for buttons the button marks have nothing
    // to be drawn from.
    float Text(const char *text, float scale = 1.0f, RzNamedTexture *buttons = nullptr, HudRenderer renderer = {}) {
        const HudPosition position = {0.0f, 0.0f, 0.0f, 1.0f};
        const HudPlacement placement = {10.0f, 20.0f, 0.0f, 1.0f};
        return renderer.DrawText(font_, buttons, text, camera_, position, placement, scale, 200, 100, 50, 255, 5, 6,
                                 0xFFFFFFFFu);
    }
    // The glyph quads of the recorded triangle lists, six vertices each
    // (the button glyphs' lists left out).
    std::vector<const RzIm2DVertex *> Glyphs() const {
        // The pointers lead into the vertices held by draws, so they are good only until draws is
        // cleared or grows. The loop takes each Draw by reference for the same reason: pointers
        // into a copy would dangle.
        std::vector<const RzIm2DVertex *> quads;
        for (const Draw &d : draws) {
            if (d.type == RZ_PRIMITIVE_TRIANGLE_LIST && d.raster != buttons_->raster) {
                for (std::size_t i = 0; i + 6 <= d.vertices.size(); i += 6) {
                    quads.push_back(&d.vertices[i]);
                }
            }
        }
        return quads;
    }
    // Writes the base class's section first and the widget's own commands after it. Without the
    // callback there is no second section and className has no effect. The HUD values go in as
    // integers; a scale of 0 works that way because 0 and 0.0f have the same bits, while any other
    // scale needs a packet built by hand with Float.
    static std::vector<std::uint8_t> Packet(const char *className,
                                            const std::vector<std::pair<std::uint32_t, std::int32_t>> &hud,
                                            const std::function<void(fwtest::PacketBuilder &)> &own = nullptr) {
        fwtest::PacketBuilder b;
        b.Class("Hud");
        for (const auto &c : hud) {
            b.Int(c.first, c.second);
        }
        if (own) {
            b.Class(className);
            own(b);
        }
        return b.End().Bytes();
    }
    // The class is chosen by its name at run time and the tests then cast the result unchecked, so
    // the name and the type in the cast must agree. The tests hold the widget in a unique_ptr,
    // which deletes it before TearDown runs.
    static CCommandHandler *Create(const char *className, const std::vector<std::uint8_t> &bytes) {
        return CEntityFactory::Create(className, CCommandPacket(bytes.data(), bytes.size()));
    }

    RzDeviceBlock savedDevice_;
    RzCamera *camera_ = nullptr;
    RzTextureDictionary *dictionary_ = nullptr;
    RzNamedTexture *falpha_ = nullptr;
    RzNamedTexture *fpunc_ = nullptr;
    RzNamedTexture *buttons_ = nullptr;
    HudFont font_;
    std::int32_t savedBindings_[BINDING_TABLE_SIZE];
};

TEST_F(HudTest, RandomFloatStepsTheSharedGenerator) {
    // Seeding first makes the sequence independent of whatever earlier tests drew from the shared
    // generator.
    SeedGameRandom();
    const std::uint32_t expected[3] = {22082, 121039, 125040};
    for (std::uint32_t state : expected) {
        // The call steps the state first and derives its value from the new state, so both are
        // compared with the same number: 22082 / 139968 is about 0.158. States stay below the
        // divisor, which keeps the result below 1.
        const float value = RandomFloat();
        EXPECT_EQ(GameRandomState, state);
        EXPECT_NEAR(value, static_cast<float>(state) / 139968.0f, 1e-6f);
    }
}

TEST_F(HudTest, GlyphsComeFromTheirCellsAndAdvanceByTheirWidths) {
    const float end = Text("Ab1");
    const auto glyphs = Glyphs();
    ASSERT_EQ(glyphs.size(), 3u);
    ASSERT_EQ(draws.size(), 1u);  // one texture, one list
    EXPECT_EQ(draws[0].raster, falpha_->raster);
    // Cells 0, 3 and 53 of an 8 × 8 grid.
    const float cells[3][2] = {{0, 0}, {3.0f / 8, 0}, {5.0f / 8, 6.0f / 8}};
    // A cell number splits into column and row by eight: 53 is 6 * 8 + 5, so the digit starts at u
    // 5/8 and v 6/8. Vertex 3 lies on the right edge of the cell, an eighth of the texture further
    // on.
    for (int i = 0; i < 3; ++i) {
        EXPECT_FLOAT_EQ(glyphs[i][0].u, cells[i][0]) << i;
        EXPECT_FLOAT_EQ(glyphs[i][0].v, cells[i][1]) << i;
        EXPECT_FLOAT_EQ(glyphs[i][3].u, cells[i][0] + 0.125f) << i;
        EXPECT_EQ(glyphs[i][0].colour, 0xFFC86432u) << i;
        EXPECT_FLOAT_EQ(glyphs[i][0].z, 0.25f) << i;
    }
    // The pen: placement x 10, then 46 + 42 + 28 font units.
    EXPECT_FLOAT_EQ(glyphs[0][0].x, 10.0f);
    // Each glyph starts where the advances before it end: 10 + 46 = 56 for b, 56 + 42 = 98 for the
    // digit, and 98 + 28 = 126 for the returned pen. The advance comes from the width table and is
    // unrelated to the 8 pixels the glyph covers.
    EXPECT_FLOAT_EQ(glyphs[1][0].x, 56.0f);
    EXPECT_FLOAT_EQ(glyphs[2][0].x, 98.0f);
    EXPECT_FLOAT_EQ(end, 126.0f);
    // A glyph covers its whole 8-pixel cell; its top sits on a pixel centre.
    EXPECT_FLOAT_EQ(glyphs[0][3].x - glyphs[0][0].x, 8.0f);
    EXPECT_FLOAT_EQ(glyphs[0][0].y, 20.5f);
}

TEST_F(HudTest, ElevenGlyphsOfOneTextureTakeTwoDraws) {
    Text("AAAAAAAAAAA");
    ASSERT_EQ(draws.size(), 2u);
    // A list holds ten glyphs, 60 vertices. The eleventh has to go out in a second list of 6, and
    // must not be lost or written past the end of the first.
    EXPECT_EQ(draws[0].vertices.size(), 60u);
    EXPECT_EQ(draws[1].vertices.size(), 6u);
    draws.clear();
    Text("AAAAAAAAAA,");  // ten letters and a punctuation mark: one list each
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[0].raster, falpha_->raster);
    EXPECT_EQ(draws[1].raster, fpunc_->raster);
}

TEST_F(HudTest, EscapesActAsTheyAreMeant) {
    InputBindings[BINDING_KEYBOARD_FIRST + 14] = 31;  // "S": key 31
    struct Row {
        const char *text;
        std::size_t glyphs;
        std::size_t buttonQuads;
        float end;
    };
    // A button glyph takes 64 units, so rows 0 and 1 end at 10 + 64 = 74. Row 4 adds the widths of
    // K, 3, 1 and A to 10 and ends at 163. In row 9 the literal is split because A is a hex digit
    // and would otherwise be read as part of the escape; its byte 127 stands for 128 / 128, so A
    // keeps its full 46 units.
    const Row rows[] = {
        /* 0 */ {"*D", 0, 1, 74.0f},     // the glyph of '+' at 64 units
        /* 1 */ {"*Q", 0, 1, 74.0f},
        /* 2 */ {"*X", 0, 0, 10.0f},     // no binding: both characters go
        /* 3 */ {"*XA", 1, 0, 56.0f},
        /* 4 */ {"*SA", 4, 0, 10.0f + 43 + 36 + 28 + 46},  // "K31" in its colour, then A
        /* 5 */ {"A*", 1, 0, 56.0f},     // a '*' at the end draws nothing
        /* 6 */ {"#@^+", 0, 4, 10.0f + 4 * 64},
        /* 7 */ {"A\x11\x10\x20", 1, 0, 56.0f},  // cut short: the text ends
        /* 8 */ {"A\x18", 1, 0, 56.0f},
        /* 9 */ {"\x18\x7F" "A", 1, 0, 56.0f},  // 128 / 128 of the scale
        /* 10 */ {"A`100 50", 1, 0, 56.0f},  // no ':' ends the text
    };
    for (std::size_t i = 0; i < sizeof rows / sizeof rows[0]; ++i) {
        draws.clear();
        const float end = Text(rows[i].text, 1.0f, buttons_);
        std::size_t buttonQuads = 0;
        for (const Draw &d : draws) {
            // Counts quads and not lists, since several button glyphs can share one list, as the
            // four marks of row 6 may.
            buttonQuads += d.type == RZ_PRIMITIVE_TRIANGLE_LIST && d.raster == buttons_->raster ? d.vertices.size() / 6 : 0;
        }
        EXPECT_EQ(Glyphs().size(), rows[i].glyphs) << i;
        EXPECT_EQ(buttonQuads, rows[i].buttonQuads) << i;
        EXPECT_FLOAT_EQ(end, rows[i].end) << i;
    }
    // The button names are drawn in a light grey of the text's alpha.
    draws.clear();
    Text("*S");
    // An ASSERT, because the next line indexes the first glyph and would read past an empty
    // vector.
    ASSERT_FALSE(Glyphs().empty());
    EXPECT_EQ(Glyphs()[0][0].colour, 0xFFF0F0F0u);
    // Without a button texture the marks take no room.
    draws.clear();
    EXPECT_FLOAT_EQ(Text("#A"), 56.0f);
}

TEST_F(HudTest, ScaleEscapeAndCursorEscapeMoveThePen) {
    // Byte 63: half the scale argument for what follows.
    Text("\x18\x3F" "A", 2.0f);
    ASSERT_EQ(Glyphs().size(), 1u);
    // Byte 63 means 64 / 128, and half of the scale argument 2.0 is 1.0, so the glyph has the same
    // 8 pixels as in unscaled text.
    EXPECT_FLOAT_EQ(Glyphs()[0][3].x - Glyphs()[0][0].x, 8.0f);
    // A line feed goes back to the x of the last cursor escape, one line down.
    draws.clear();
    // The cursor escape is a backtick, x, a space, y and a colon. It sets the pen outright: A
    // stands at 100, not at the placement's 10 plus 100. At scale 1 the line feed moves down 64
    // units.
    Text("`100 50:A\nB");
    ASSERT_EQ(Glyphs().size(), 2u);
    EXPECT_FLOAT_EQ(Glyphs()[0][0].x, 100.0f);
    EXPECT_FLOAT_EQ(Glyphs()[1][0].x, 100.0f);
    EXPECT_FLOAT_EQ(Glyphs()[1][0].y - Glyphs()[0][0].y, 64.0f);
    // Without a cursor escape it goes back to the placement's x.
    draws.clear();
    Text("A\nB");
    EXPECT_FLOAT_EQ(Glyphs()[1][0].x, 10.0f);
}

TEST_F(HudTest, MissingLetterOrPunctuationTextureDrawsNothing) {
    font_.textures[HUD_FONT_PUNCT] = nullptr;
    // The three characters need only the letter texture, yet the missing punctuation texture stops
    // the whole text. The returned 10 is the untouched pen.
    EXPECT_FLOAT_EQ(Text("Ab1"), 10.0f);
    EXPECT_TRUE(draws.empty());
}

TEST_F(HudTest, MeasureTextStopsAtItsStopCharacter) {
    std::int32_t count = -1;
    // The stop character itself is neither measured nor counted: A and b give 46 + 42 = 88 and a
    // count of 2.
    EXPECT_FLOAT_EQ(HudRenderer::MeasureText(&count, font_, "Ab cd", ' '), 46.0f + 42);
    EXPECT_EQ(count, 2);
    // Here the line feed is both the stop character and a line break, and the result is that of
    // the line after it: c, d and e with 34 + 39 + 37 = 110 and a count of 3.
    EXPECT_FLOAT_EQ(HudRenderer::MeasureText(&count, font_, "Ab\ncde", '\n'), 34.0f + 39 + 37);
    EXPECT_EQ(count, 3);
    count = 7;
    EXPECT_FLOAT_EQ(HudRenderer::MeasureText(&count, font_, nullptr, ' '), 0.0f);
    // A null text leaves the caller's count as it was, while the empty text below writes 0. A
    // caller that may pass null has to set its count beforehand.
    EXPECT_EQ(count, 7);
    EXPECT_FLOAT_EQ(HudRenderer::MeasureText(&count, font_, "", ' '), 0.0f);
    EXPECT_EQ(count, 0);
}

TEST_F(HudTest, ButtonNamesComeFromTheBindingsAndStayInTheirBuffer) {
    struct Row {
        char letter;
        std::int32_t key;
        std::int32_t mouse;
        std::int32_t language;
        const char *expected;  // null: no entry
    };
    // In a mouse binding 0x80 marks a button and 0x40 an axis, with the number in the low bits:
    // 0x82 is button 2, shown as 3 because names count from 1. A key of 0 is unbound and leaves
    // out both the name and the separator, as in row 1. An axis without a name still leaves the
    // separator, and a letter with nothing bound gives an empty string, not null.
    const Row rows[] = {
        /* 0 */ {'A', 30, 0x80, 0, "K30 / Button 1"},
        /* 1 */ {'C', 0, 0x82, 1, "Touche 3"},
        /* 2 */ {'F', 33, 0x42, 4, "K33 / Bot\xF3n rueda"},
        /* 3 */ {'G', 34, 0x48, 0, "K34 / "},  // axis 8 has no name
        /* 4 */ {'N', 49, 0, 0, "K49"},
        /* 5 */ {'R', 0, 0, 0, ""},
        /* 6 */ {'X', 1, 0x80, 0, nullptr},
    };
    // These two tables run parallel to the rows and give the binding slot behind each letter; -1
    // marks a letter for which no mouse slot is written. The X row fills slot 0 on purpose, so
    // that its null result cannot come from an unbound slot.
    const std::int32_t keyOf[] = {10, 12, 13, 11, 15, 19, 0};
    const std::int32_t mouseOf[] = {4, 6, 7, 5, -1, 9, 0};
    for (std::size_t i = 0; i < sizeof rows / sizeof rows[0]; ++i) {
        InputBindings[BINDING_KEYBOARD_FIRST + keyOf[i]] = rows[i].key;
        if (mouseOf[i] >= 0) {
            InputBindings[BINDING_MOUSE_FIRST + mouseOf[i]] = rows[i].mouse;
        }
        LanguageIndex = rows[i].language;
        const char *names = HudRenderer::MapButtonGlyph(rows[i].letter);
        if (!rows[i].expected) {
            EXPECT_EQ(names, nullptr) << i;
        } else {
            ASSERT_NE(names, nullptr) << i;
            EXPECT_STREQ(names, rows[i].expected) << i;
        }
    }
    // A key name longer than the buffer is cut, not written past it.
    fakeKeyboard.longNames = true;
    InputBindings[BINDING_KEYBOARD_FIRST + 10] = 30;
    const char *names = HudRenderer::MapButtonGlyph('A');
    ASSERT_NE(names, nullptr);
    // The length must leave room for the terminator in 128 bytes. The check of the first character
    // then shows that the long name was cut and not dropped.
    EXPECT_LT(std::strlen(names), 128u);
    EXPECT_EQ(names[0], 'W');
}

TEST_F(HudTest, TheHudIsDrawnOncePerFrameNewestWidgetFirst) {
    const std::vector<std::uint8_t> bytes = Packet("Hud", {});
    const CCommandPacket packet(bytes.data(), bytes.size());
    std::unique_ptr<NotingHud> a(new NotingHud(packet, 1));
    std::unique_ptr<NotingHud> b(new NotingHud(packet, 2));
    std::unique_ptr<NotingHud> c(new NotingHud(packet, 3));
    CMessageRef render;
    render.Register("render", "RzCamera*");
    // Both states get values that the pass is expected to change, so finding them again afterwards
    // shows that it saved and restored them.
    states[RZ_RS_TEXTURE_ADDRESS] = RZ_TEXTURE_ADDRESS_CLAMP;
    states[RZ_RS_SOURCE_BLEND] = RZ_BLEND_ONE;
    BroadcastMessage(render, camera_);
    BroadcastMessage(render, camera_);
    // Three entries after two broadcasts: the second one falls in the same frame and is ignored.
    // Only the step of FrameCounter below lets the widgets draw again, which makes six.
    EXPECT_EQ(renderOrder, (std::vector<int>{3, 2, 1}));
    // The states it changed are back.
    EXPECT_EQ(states[RZ_RS_TEXTURE_ADDRESS], RZ_TEXTURE_ADDRESS_CLAMP);
    EXPECT_EQ(states[RZ_RS_SOURCE_BLEND], RZ_BLEND_ONE);
    FrameCounter += 1;
    BroadcastMessage(render, camera_);
    EXPECT_EQ(renderOrder.size(), 6u);
    render.Unregister();
}

TEST_F(HudTest, AFailedCameraStartDrawsNothingAndRestoresNothing) {
    const std::vector<std::uint8_t> bytes = Packet("Hud", {});
    std::unique_ptr<NotingHud> a(new NotingHud(CCommandPacket(bytes.data(), bytes.size()), 1));
    // Makes the driver report that the camera could not begin its update. The override is taken
    // out before the second pass, so that pass staying empty comes from the frame being marked as
    // done and not from another failed start.
    rztest::Driver().slotOverride[RZ_STD_CAMERA_BEGIN_UPDATE] = [](void *, void *, RzInt32) -> RzBool { return 0; };
    HudRenderAll(camera_);
    rztest::Driver().slotOverride[RZ_STD_CAMERA_BEGIN_UPDATE] = nullptr;
    EXPECT_TRUE(renderOrder.empty());
    // The list of sets is checked and not the map, because a restore that wrote back values which
    // had not been saved would show up here even if those values were 0.
    EXPECT_TRUE(stateSets.empty());
    // Not tried again in the same frame.
    HudRenderAll(camera_);
    EXPECT_TRUE(renderOrder.empty());
}

TEST_F(HudTest, CommandsSetColourBlendsAndVisibility) {
    // Without blend commands a widget blends by its alpha.
    std::unique_ptr<HudTiledThing> plain(
        static_cast<HudTiledThing *>(Create("HudTiledThing", Packet("HudTiledThing", {}))));
    ASSERT_NE(plain, nullptr);
    const std::vector<std::uint8_t> bytes =
        Packet("HudTiledThing", {{1, 0x102030}, {3, 4}, {4, 8}, {5, 0}, {16, 1}, {17, 11}},
               [](fwtest::PacketBuilder &b) { b.Text(0, "digits"); });
    std::unique_ptr<HudTiledThing> tiled(static_cast<HudTiledThing *>(Create("HudTiledThing", bytes)));
    ASSERT_NE(tiled, nullptr);
    EXPECT_FLOAT_EQ(tiled->Position().x, 4.0f);
    // Scale 0 makes a step of 0: nothing is drawn, and the drawing ends.
    SendGameEvent(HudRenderEventId(), camera_);
    EXPECT_TRUE(draws.empty());
    // Scale 1: tiles of 64 units, two columns by eight rows, blends 2 and 1.
    const std::vector<std::uint8_t> scaled = Packet("HudTiledThing", {{5, 0}, {16, 1}, {17, 11}},
                                                    [](fwtest::PacketBuilder &b) { b.Text(0, "digits"); });
    fwtest::PacketBuilder one;
    one.Class("Hud").Float(5, 1.0f);
    const std::vector<std::uint8_t> oneBytes = one.End().Bytes();
    // The packet holds only the scale. The colour, blends and texture given at creation stay as
    // they were, which the draw below confirms.
    tiled->ApplyCommands(CCommandPacket(oneBytes.data(), oneBytes.size()));
    tiled->Render(camera_);
    // Render is called directly and not through the HUD pass, so the test has to send out the
    // waiting quads itself.
    HudRenderer::FlushQuads();
    ASSERT_EQ(draws.size(), 1u) << "the tiles share their state: one list";
    EXPECT_EQ(draws[0].vertices.size(), 16u * 6);
    // The packet's blend numbers 1 and 11 are not handed to the device as they are; they are
    // translated into its own values. The colour 0x102030 likewise gains the widget's full alpha.
    EXPECT_EQ(draws[0].sourceBlend, RZ_BLEND_ONE);
    EXPECT_EQ(draws[0].destinationBlend, RZ_BLEND_ZERO);
    EXPECT_EQ(draws[0].vertices[0].colour, 0xFF102030u);
    draws.clear();
    plain->Render(camera_);  // no texture: nothing
    HudRenderer::FlushQuads();
    EXPECT_TRUE(draws.empty());
    (void)scaled;
}

TEST_F(HudTest, VisibilityFollowsMessagesEventsAndTheScreenEffects) {
    fwtest::PacketBuilder b;
    b.Class("Hud")
        .Text(10, "ShowMe")
        .Text(11, "HideMe")
        .Text(12, "showEvent")
        .Text(13, "hideEvent")
        .Text(14, "GroupMove");
    // Commands 10 and 11 name the messages that show and hide the widget, 12 and 13 the events
    // that do the same, and 14 the message of its group. The steps below go through the three ways
    // in that order, each hide being followed by a show except for the group's.
    const std::vector<std::uint8_t> bytes = b.End().Bytes();
    std::unique_ptr<Hud> hud(static_cast<Hud *>(Create("Hud", bytes)));
    ASSERT_NE(hud, nullptr);
    CMessageRef show, hide, move;
    show.Register("ShowMe", nullptr);
    hide.Register("HideMe", nullptr);
    move.Register("GroupMove", "RzV3d");
    std::uint32_t showId = 0, hideId = 0;
    GameEventIdFromName(&showId, "showEvent");
    GameEventIdFromName(&hideId, "hideEvent");
    BroadcastMessage(hide, nullptr);
    EXPECT_FALSE(hud->IsVisible());
    BroadcastMessage(show, nullptr);
    EXPECT_TRUE(hud->IsVisible());
    SendGameEvent(&hideId, nullptr);
    EXPECT_FALSE(hud->IsVisible());
    SendGameEvent(&showId, nullptr);
    EXPECT_TRUE(hud->IsVisible());
    // Around a full-screen effect the widget hides and comes back as it was.
    WorldMessagesInit();
    SendGameEvent(&WorldMessages().screenEfxRenderOff, nullptr);
    EXPECT_FALSE(hud->IsVisible());
    SendGameEvent(&WorldMessages().screenEfxRenderOn, nullptr);
    EXPECT_TRUE(hud->IsVisible());
    // A group's update moves and shows or hides it; without data nothing.
    HudUpdateData update = {5.0f, 6.0f, 0.0f, 2.0f, 0};
    BroadcastMessage(move, &update);
    EXPECT_FLOAT_EQ(hud->Placement().x, 5.0f);
    EXPECT_FLOAT_EQ(hud->Placement().scale, 2.0f);
    // The last field of the update is the visibility, here 0. The null broadcast after it must be
    // ignored and not read, so the widget stays hidden.
    EXPECT_FALSE(hud->IsVisible());
    BroadcastMessage(move, nullptr);
    EXPECT_FALSE(hud->IsVisible());

    // A sender whose message nobody follows sends nothing; with a follower
    // it sends its position, scale and visibility every tick.
    fwtest::PacketBuilder sender;
    // Command 8 turns the widget into the sender of its group's message. One tick carries its x of
    // 40, its scale of 3 and its visibility to the follower, which also undoes the hiding left by
    // the update above.
    sender.Class("Hud").Int(8, 1).Int(3, 40).Float(5, 3.0f).Text(14, "GroupMove");
    const std::vector<std::uint8_t> senderBytes = sender.End().Bytes();
    std::unique_ptr<Hud> leader(static_cast<Hud *>(Create("Hud", senderBytes)));
    ASSERT_NE(leader, nullptr);
    SendGameEvent(HudRunTickEventId(), nullptr);
    EXPECT_FLOAT_EQ(hud->Placement().x, 40.0f);
    EXPECT_FLOAT_EQ(hud->Placement().scale, 3.0f);
    EXPECT_TRUE(hud->IsVisible());
    hud.reset();
    fwtest::PacketBuilder other;
    other.Class("Hud").Int(8, 1).Text(14, "NobodyListens");
    const std::vector<std::uint8_t> otherBytes = other.End().Bytes();
    std::unique_ptr<Hud> lonely(static_cast<Hud *>(Create("Hud", otherBytes)));
    // Nothing is compared after this tick. The case passes when a sender without a follower gets
    // through it.
    SendGameEvent(HudRunTickEventId(), nullptr);
    show.Unregister();
    hide.Unregister();
    move.Unregister();
}

TEST_F(HudTest, HidingTheWholeHudBringsEachWidgetBackAsItWasAroundTheScreenEffectsPair) {
    // Each sequence hides the widget until its last event shows it again.
    WorldMessagesInit();
    const std::uint32_t *hide = HudHideEventId(), *show = HudShowEventId();
    const std::uint32_t *off = &WorldMessages().screenEfxRenderOff, *on = &WorldMessages().screenEfxRenderOn;
    // The two hiding mechanisms are independent, and a widget is seen only when both have let go.
    // In the third case the show arrives while the screen effect still hides the widget, so it
    // appears only at the last event. The second case makes sure that a repeated hide does not
    // store "hidden" as the state to return to.
    const struct {
        const char *name;
        std::vector<const std::uint32_t *> events;
    } cases[] = {
        {"hide, show", {hide, show}},
        {"a second hide keeps the first's", {hide, hide, show}},
        {"the effects' pair after the show", {hide, off, show, on}},
        {"the effects' pair around the hide", {off, hide, on, show}},
    };
    const std::vector<std::uint8_t> shownBytes = Packet("Hud", {}), hiddenBytes = Packet("Hud", {{HUD_VISIBLE, 0}});
    // The widgets are created anew for each case, as the remembered visibility would otherwise
    // carry over from one sequence to the next.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<Hud> shown(static_cast<Hud *>(Create("Hud", shownBytes)));
        std::unique_ptr<Hud> hidden(static_cast<Hud *>(Create("Hud", hiddenBytes)));
        ASSERT_TRUE(shown && hidden);
        for (std::size_t i = 0; i < c.events.size(); ++i) {
            SendGameEvent(c.events[i], nullptr);
            // True only for the last event of the sequence, so a widget that comes back one step
            // too early fails as well as one that does not come back.
            EXPECT_EQ(shown->IsVisible(), i + 1 == c.events.size()) << "after event " << i;
            EXPECT_FALSE(hidden->IsVisible()) << "after event " << i;
        }
    }
    // A show with no hide before it changes nothing.
    std::unique_ptr<Hud> hidden(static_cast<Hud *>(Create("Hud", hiddenBytes)));
    ASSERT_NE(hidden, nullptr);
    SendGameEvent(show, nullptr);
    EXPECT_FALSE(hidden->IsVisible());
}

// Positions are fractions of the screen, turned into a cursor escape and rounded to the nearest
// pixel: 1.0 gives 639 and 479, 0.1 * 639 = 63.9 gives 64, and 0.9 * 479 = 431.1 gives 431.
TEST_F(HudTest, TheDebugOverlayQueuesWhatFits) {
    DebugTextOverlay overlay;
    overlay.Print(1.0f, 1.0f, "x");
    EXPECT_STREQ(overlay.Queue(), "`639 479:x");
    overlay.Clear();
    overlay.Print(0.1f, 0.9f, "FPS 60");
    EXPECT_STREQ(overlay.Queue(), "`64 431:FPS 60");
    overlay.Clear();
    // Fill the queue to 2040 characters: two entries of "`0 0:" and text,
    // the first at the most an entry holds.
    const std::string longest(1023 - 5, 'a');
    // The first entry is 5 characters of escape and 1018 of text, 1023 together, and this one is 5
    // + 1012 = 1017, which brings the queue to 2040. The "cut" added to the first entry must
    // vanish, since it goes beyond what an entry holds.
    const std::string rest(2040 - 1023 - 5, 'a');
    overlay.Print(0.0f, 0.0f, (longest + "cut").c_str());
    ASSERT_EQ(std::strlen(overlay.Queue()), 1023u);
    overlay.Print(0.0f, 0.0f, rest.c_str());
    ASSERT_EQ(std::strlen(overlay.Queue()), 2040u);
    overlay.Print(0.0f, 0.0f, "bbb");  // 8 characters and the terminator do not fit in 2048
    // An entry that does not fit is dropped whole and the queue is left as it was, so a shorter
    // one can still follow: 2040 + 7 + 1 for the terminator is exactly 2048.
    EXPECT_EQ(std::strlen(overlay.Queue()), 2040u);
    overlay.Print(0.0f, 0.0f, "bb");  // 7 fit
    EXPECT_EQ(std::strlen(overlay.Queue()), 2047u);
    // Without its fonts the overlay gives its font record back undrawn.
    EXPECT_NE(overlay.Flush(camera_), nullptr);
    EXPECT_TRUE(draws.empty());
}

TEST_F(HudTest, TheTimerReadsMinutesSecondsAndHundredthsAndBlinks) {
    std::unique_ptr<HudTimer> timer(static_cast<HudTimer *>(Create("HudTimer", Packet("HudTimer", {}))));
    ASSERT_NE(timer, nullptr);
    struct Row {
        float remaining;
        const char *text;  // null: hidden (the buffer is not written)
    };
    // 75.5 seconds split into 1 minute, 15 seconds and 50 hundredths. 5.625 is exact in binary and
    // reads 62 hundredths, not 63. Near the end the timer blinks: it is shown at 5.625 and hidden
    // at 5.3, yet at 0 it is shown again.
    const Row rows[] = {
        /* 0 */ {75.5f, "01:15.50"},
        /* 1 */ {5.625f, "00:05.62"},
        /* 2 */ {5.3f, nullptr},
        /* 3 */ {0.0f, "00:00.00"},
    };
    for (std::size_t i = 0; i < sizeof rows / sizeof rows[0]; ++i) {
        // A marker written into the widget's own text. If it is still there after Render, the
        // hidden phase returned before formatting anything.
        std::strcpy(const_cast<char *>(timer->Text()), "unchanged");
        timer->SetRemaining(rows[i].remaining);
        timer->Render(camera_);
        EXPECT_STREQ(timer->Text(), rows[i].text ? rows[i].text : "unchanged") << i;
    }
}

TEST_F(HudTest, ATimerStartedWithNoTimeStopsAtTheNextTick) {
    const std::vector<std::uint8_t> bytes = Packet("HudTimer", {}, [](fwtest::PacketBuilder &b) {
        b.Text(1, "timerStart").Text(2, "timerStop");
    });
    std::unique_ptr<HudTimer> timer(static_cast<HudTimer *>(Create("HudTimer", bytes)));
    ASSERT_NE(timer, nullptr);
    std::uint32_t start = 0;
    GameEventIdFromName(&start, "timerStart");
    SendGameEvent(&start, nullptr);
    // The start alone does not look at the time left, so the timer runs even with 0. The tick
    // finds that nothing remains and stops it, and the display then reads zero and not a negative
    // time.
    EXPECT_TRUE(timer->IsRunning());
    SendGameEvent(HudRunTickEventId(), nullptr);
    EXPECT_FALSE(timer->IsRunning());
    timer->Render(camera_);
    EXPECT_STREQ(timer->Text(), "00:00.00");
    // A running timer counts down by the frame time.
    timer->SetConfiguredTime(2.0f);
    SendGameEvent(&start, nullptr);
    SendGameEvent(HudRunTickEventId(), nullptr);
    EXPECT_NEAR(timer->Remaining(), 2.0f - FrameTime, 1e-6f);
}

TEST_F(HudTest, TheTimersLengthComesFromItsPacket) {
    struct Row {
        float length;
        float remaining;  // after a start
    };
    // The length is limited from below: -1 becomes 0 at the latest when the timer starts.
    const Row rows[] = {
        /* 0 */ {3.0f, 3.0f},
        /* 1 */ {-1.0f, 0.0f},
    };
    for (std::size_t i = 0; i < sizeof rows / sizeof rows[0]; ++i) {
        const float length = rows[i].length;
        const std::vector<std::uint8_t> bytes = Packet("HudTimer", {}, [&](fwtest::PacketBuilder &b) {
            b.Text(1, "timerStart").Float(4, length);
        });
        std::unique_ptr<HudTimer> timer(static_cast<HudTimer *>(Create("HudTimer", bytes)));
        ASSERT_NE(timer, nullptr);
        std::uint32_t start = 0;
        // GameEventIdFromName fills in the id and also returns a pointer to an id, so its result
        // can be passed straight on as the event.
        SendGameEvent(GameEventIdFromName(&start, "timerStart"), nullptr);
        EXPECT_FLOAT_EQ(timer->Remaining(), rows[i].remaining) << i;
    }
}

TEST_F(HudTest, CounterPrintsThroughOneIntegerConversion) {
    const std::vector<std::uint8_t> bytes = Packet("HudCounter", {{16, 5}, {17, 6}}, [](fwtest::PacketBuilder &b) {
        b.Text(0, "digits").Text(1, "%d/3").Text(5, "countUp").Text(8, "countSet");
    });
    std::unique_ptr<HudCounter> counter(static_cast<HudCounter *>(Create("HudCounter", bytes)));
    ASSERT_NE(counter, nullptr);
    std::uint32_t up = 0, set = 0;
    GameEventIdFromName(&up, "countUp");
    GameEventIdFromName(&set, "countSet");
    SendGameEvent(&up, nullptr);
    SendGameEvent(&up, nullptr);
    counter->Render(camera_);
    HudRenderer::FlushQuads();
    // "2/3": digit 2, a gap, digit 3, 32 units apart, in one list.
    ASSERT_EQ(draws.size(), 1u);
    // Two quads for three characters: the slash takes its 32 units but has no quad, so the digits
    // lie 2 * 32 = 64 apart. The digits sit in columns a quarter of the texture wide, so 2 starts
    // at u 0.5 and 3 at 0.75.
    ASSERT_EQ(draws[0].vertices.size(), 12u);
    EXPECT_FLOAT_EQ(draws[0].vertices[0].u, 0.5f);
    EXPECT_FLOAT_EQ(draws[0].vertices[0].v, 0.0f);
    EXPECT_FLOAT_EQ(draws[0].vertices[6].u, 0.75f);
    EXPECT_FLOAT_EQ(draws[0].vertices[6].x - draws[0].vertices[0].x, 64.0f);
    std::int32_t big = 150;
    SendGameEvent(&set, &big);  // not clamped
    EXPECT_STREQ(counter->Text(), "150/3");
    // A set event without data keeps the value. The one above took 150 even though counting up
    // stops at 99.
    SendGameEvent(&set, nullptr);
    EXPECT_EQ(counter->Value(), 150);
    // At the maximum an increment keeps it.
    std::int32_t top = 99;
    SendGameEvent(&set, &top);
    SendGameEvent(&up, nullptr);
    EXPECT_EQ(counter->Value(), 99);

    struct Row {
        const char *format;
        bool valid;
    };
    // The format comes from data and is printed with one integer, so it may hold at most one
    // integer conversion; "%%" counts as none. "%s" would read the number as a pointer, "%ld" a
    // value of another size, and "%*d" or a second "%d" an argument that was not passed.
    const Row rows[] = {
        {"%d", true},  {"%05d pts", true}, {"100%%", true}, {"%-3.2x", true}, {"", true},
        {"%s", false}, {"%d%d", false},    {"%n", false},   {"%ld", false},   {"%*d", false}, {"%", false},
    };
    for (const Row &r : rows) {
        EXPECT_EQ(HudCounterFormatValid(r.format), r.valid) << r.format;
    }
    fwtest::LogCapture log;
    const std::vector<std::uint8_t> bad = Packet("HudCounter", {}, [](fwtest::PacketBuilder &b) { b.Text(1, "%s%s"); });
    counter->ApplyCommands(CCommandPacket(bad.data(), bad.size()));
    // A refused format leaves the text empty and does not keep "150/3" or an earlier format.
    EXPECT_STREQ(counter->Text(), "");
    EXPECT_EQ(log.Containing("refused").size(), 1u);
    // A format longer than the widget keeps is judged as kept: cut after
    // 49 characters this one ends in a bare "%".
    const std::string longFormat = std::string(48, 'x') + "%d";
    // 48 letters and "%d" make 50 characters, and the cut after 49 leaves the letters and a lone
    // "%". Checking the given string would accept it and then print with the cut one. The log
    // count is cumulative, hence 2 below.
    const std::vector<std::uint8_t> cut =
        Packet("HudCounter", {}, [&](fwtest::PacketBuilder &b) { b.Text(1, longFormat.c_str()); });
    counter->ApplyCommands(CCommandPacket(cut.data(), cut.size()));
    EXPECT_STREQ(counter->Text(), "");
    EXPECT_EQ(log.Containing("refused").size(), 2u);
}

TEST_F(HudTest, TextWidgetsTakeTheirTextAndAnswerWithTheirStyle) {
    const std::vector<std::uint8_t> bytes =
        Packet("HudText", {{3, 40}, {4, 30}, {9, 77}}, [](fwtest::PacketBuilder &b) { b.Text(6, "Loading"); });
    std::unique_ptr<HudText> text(static_cast<HudText *>(Create("HudText", bytes)));
    ASSERT_NE(text, nullptr);
    std::uint32_t getInfo = 0;
    GameEventIdFromName(&getInfo, "iMsgGetTextInfo");
    // Cleared first, so that the filled flag and the null font texture below can be told from
    // leftovers. The packet names no blends, so 5 and 6 are the widget's defaults.
    HudTextInfo info = {};
    SendGameEvent(&getInfo, &info);
    EXPECT_EQ(info.filled, 1);
    EXPECT_STREQ(info.text, "Loading");
    EXPECT_FLOAT_EQ(info.position.x, 40.0f);
    EXPECT_EQ(info.sourceBlend, 5);
    EXPECT_EQ(info.destinationBlend, 6);
    EXPECT_EQ(info.spare, 77);
    EXPECT_EQ(info.font.textures[0], nullptr);  // the font is the asker's

    struct Row {
        const char *given;
        const char *kept;
    };
    // "Press START" is dropped only as the complete text; a longer text that begins with it is
    // kept. The rows run on one widget, so the empty result also shows that the older text is
    // gone.
    const Row rows[] = {{"#", ""}, {"Press START", ""}, {"Press START now", "Press START now"}};
    for (const Row &r : rows) {
        const std::vector<std::uint8_t> again =
            Packet("HudText", {}, [&](fwtest::PacketBuilder &b) { b.Text(6, r.given); });
        text->ApplyCommands(CCommandPacket(again.data(), again.size()));
        EXPECT_STREQ(text->Text(), r.kept) << r.given;
    }
}

TEST_F(HudTest, TheLoadingScreenDrawsInTheTextWidgetsStyle) {
    const std::vector<std::uint8_t> bytes = Packet("HudText", {{1, 0x00FF00}, {3, 100}, {4, 50}});
    std::unique_ptr<HudText> text(static_cast<HudText *>(Create("HudText", bytes)));
    ASSERT_NE(text, nullptr);
    // The level manager's block, as it asks for the style.
    alignas(8) std::uint8_t block[LOADING_TEXT_BLOCK_SIZE] = {};
    std::uint32_t getInfo = 0;
    GameEventIdFromName(&getInfo, "iMsgGetTextInfo");
    SendGameEvent(&getInfo, block);
    std::int32_t ready = 0;
    // The block is raw bytes whose first four hold the flag that the style was filled in. It is
    // copied out with memcpy, which reads it without treating the byte array as another type.
    std::memcpy(&ready, block, sizeof ready);
    ASSERT_EQ(ready, 1);
    RzNamedTexture *fonts[LOADING_TEXT_FONTS] = {falpha_, fpunc_, nullptr};
    const LoadingTextDraw draw = {block, "Ab", fonts};
    HudTextBlockDraw(draw);
    const auto glyphs = Glyphs();
    // The position and colour come out of the block and so from the widget's packet: x 100, and
    // 0x00FF00 with full alpha. The third font slot is null, and these letters are drawn without
    // it.
    ASSERT_EQ(glyphs.size(), 2u);
    EXPECT_FLOAT_EQ(glyphs[0][0].x, 100.0f);
    EXPECT_EQ(glyphs[0][0].colour, 0xFF00FF00u);
    // The 2D states the drawing set are put back.
    EXPECT_EQ(states[RZ_RS_DEPTH_TEST], 0);
    EXPECT_EQ(states[RZ_RS_SHADE_MODE], 0);
}

TEST_F(HudTest, TheDemoEndPictureCovers512By480Units) {
    RzNamedTexture *picture = Texture("demoend.png", 256, 128);
    RzNamedTexture *savedPicture = LevelPicture;
    LevelPicture = picture;
    std::unique_ptr<HudIcon> icon(static_cast<HudIcon *>(Create("HudIcon", Packet("HudIcon", {}))));
    ASSERT_NE(icon, nullptr);
    icon->Render(camera_);
    HudRenderer::FlushQuads();
    // LevelPicture is a global. It is put back before the draws are checked, because a failing
    // ASSERT leaves the test at once and would keep it pointing at a texture of this test's
    // dictionary.
    LevelPicture = savedPicture;
    ASSERT_EQ(draws.size(), 1u);
    ASSERT_EQ(draws[0].vertices.size(), 6u);
    // The last vertex is the corner across from the first.
    EXPECT_FLOAT_EQ(draws[0].vertices[5].x - draws[0].vertices[0].x, 512.0f);
    EXPECT_FLOAT_EQ(draws[0].vertices[5].y - draws[0].vertices[0].y, 480.0f);
}

// A quad of a 32 × 8 texture at (x, y) on the 640 × 480 screen, one pixel a unit.
void DrawTestQuad(RzCamera *camera, RzNamedTexture *texture, float x, float tu, float du, std::uint8_t red,
                  std::int32_t sourceBlend = 5, std::int32_t destinationBlend = 6, bool rotated = false) {
    HudRenderer renderer;
    // The corner goes in as the position while the placement stays at zero with scale 1, so
    // expected coordinates can be read off directly. tu is the left edge in the texture and du the
    // signed part it spans; a negative du mirrors the picture.
    renderer.DrawQuad(camera, texture, {x, 20.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 0.0f, 1.0f}, tu, 0.0f, du, 1.0f, 1.0f,
                      1.0f, red, 0, 0, 255, false, sourceBlend, destinationBlend, rotated);
}

TEST_F(HudTest, QuadsOfOneStateGoOutAsOneTriangleListWithTheStripsCorners) {
    RzNamedTexture *bar = Texture("bar", 32, 8);
    struct Row {
        float x, tu, du;
        std::uint8_t red;
        bool rotated;
        float corners[4][4];  // the strip's four vertices: x, y, u, v
    };
    // Row 1 spans half of 32 pixels, so it is 16 wide and ends at 148, with u falling from 0.5 to
    // 0. Row 2 swaps the sides: x runs from 200 to 208 and y from 20.5 to 52.5, with u 0 at the
    // bottom and 1 at the top.
    const Row rows[] = {
        /* 0 */ {100, 0.0f, 1.0f, 10, false, {{100, 20, 0, 0}, {100, 28, 0, 1}, {132, 20, 1, 0}, {132, 28, 1, 1}}},
        /* 1 */ {132, 0.5f, -0.5f, 20, false,  // mirrored half
                 {{132, 20, 0.5f, 0}, {132, 28, 0.5f, 1}, {148, 20, 0, 0}, {148, 28, 0, 1}}},
        /* 2 */ {200, 0.0f, 1.0f, 30, true,  // a quarter turn: 8 wide, 32 high, top on a pixel centre
                 {{200, 52.5f, 0, 0}, {208, 52.5f, 0, 1}, {200, 20.5f, 1, 0}, {208, 20.5f, 1, 1}}},
    };
    for (const Row &r : rows) {
        DrawTestQuad(camera_, bar, r.x, r.tu, r.du, r.red, 5, 6, r.rotated);
    }
    EXPECT_TRUE(draws.empty()) << "the quads wait for what follows";
    HudRenderer::FlushQuads();
    ASSERT_EQ(draws.size(), 1u);
    const Draw &d = draws[0];
    EXPECT_EQ(d.type, RZ_PRIMITIVE_TRIANGLE_LIST);
    EXPECT_EQ(d.raster, bar->raster);
    EXPECT_EQ(d.sourceBlend, 5);
    EXPECT_EQ(d.destinationBlend, 6);
    ASSERT_EQ(d.vertices.size(), 3u * 6);
    // The strip's triangles as the device draws them: (0 1 2), then (2 1 3).
    const int order[6] = {0, 1, 2, 2, 1, 3};
    for (std::size_t i = 0; i < 3; ++i) {
        for (int k = 0; k < 6; ++k) {
            const RzIm2DVertex &v = d.vertices[i * 6 + k];
            const float *c = rows[i].corners[order[k]];
            EXPECT_FLOAT_EQ(v.x, c[0]) << i << " " << k;
            EXPECT_FLOAT_EQ(v.y, c[1]) << i << " " << k;
            EXPECT_FLOAT_EQ(v.u, c[2]) << i << " " << k;
            EXPECT_FLOAT_EQ(v.v, c[3]) << i << " " << k;
            // Red sits in bits 16 to 23 below a full alpha, so row 0 with red 10 gives 0xFF0A0000.
            // The three reds differ, which shows that quads sharing a list keep their own colours.
            EXPECT_EQ(v.colour, 0xFF000000u | static_cast<std::uint32_t>(rows[i].red) << 16) << i << " " << k;
            EXPECT_FLOAT_EQ(v.z, 0.25f);
        }
    }
    HudRenderer::FlushQuads();
    EXPECT_EQ(draws.size(), 1u) << "nothing is left to draw twice";
}

TEST_F(HudTest, AChangeOfStateSplitsTheQuadsAndKeepsTheirOrder) {
    RzNamedTexture *textures[3] = {Texture("bar", 32, 8), Texture("arrow", 32, 8), Texture("WIDGET_HEALTH5", 32, 8)};
    states[RZ_RS_TEXTURE_ADDRESS] = RZ_TEXTURE_ADDRESS_WRAP;
    struct Quad {
        int texture;
        std::int32_t sourceBlend, destinationBlend;
    };
    // Neighbours with the same texture and blends join, which makes lists of 2, 1, 2, 2 and 1
    // quads. The last quad has the state of the first two but must not join them: it would then be
    // painted beneath the quads that came between.
    const Quad quads[] = {{0, 5, 6}, {0, 5, 6}, {1, 5, 6}, {0, 5, 2}, {0, 5, 2}, {2, 5, 6}, {2, 5, 6}, {0, 5, 6}};
    struct Expected {
        int texture;
        std::int32_t sourceBlend, destinationBlend;
        std::size_t quads;
        RzInt32 addressing;
    };
    const Expected expected[] = {
        /* 0 */ {0, 5, 6, 2, RZ_TEXTURE_ADDRESS_WRAP},
        /* 1 */ {1, 5, 6, 1, RZ_TEXTURE_ADDRESS_WRAP},
        /* 2 */ {0, 5, 2, 2, RZ_TEXTURE_ADDRESS_WRAP},
        /* 3 */ {2, 5, 6, 2, RZ_TEXTURE_ADDRESS_CLAMP},  // the health bar's texture is clamped
        /* 4 */ {0, 5, 6, 1, RZ_TEXTURE_ADDRESS_CLAMP},  // and it stays so for the pass
    };
    // x also serves as a serial number. Quad n starts at 40 * n, so the check below notices a
    // lost, doubled or reordered quad across the lists.
    float x = 0.0f;
    for (const Quad &q : quads) {
        DrawTestQuad(camera_, textures[q.texture], x, 0.0f, 1.0f, 255, q.sourceBlend, q.destinationBlend);
        x += 40.0f;
    }
    HudRenderer::FlushQuads();
    ASSERT_EQ(draws.size(), sizeof expected / sizeof expected[0]);
    float next = 0.0f;
    for (std::size_t i = 0; i < draws.size(); ++i) {
        const Draw &d = draws[i];
        EXPECT_EQ(d.type, RZ_PRIMITIVE_TRIANGLE_LIST) << i;
        EXPECT_EQ(d.raster, textures[expected[i].texture]->raster) << i;
        EXPECT_EQ(d.sourceBlend, expected[i].sourceBlend) << i;
        EXPECT_EQ(d.destinationBlend, expected[i].destinationBlend) << i;
        EXPECT_EQ(d.addressing, expected[i].addressing) << i;
        ASSERT_EQ(d.vertices.size(), expected[i].quads * 6) << i;
        for (std::size_t v = 0; v < d.vertices.size(); v += 6) {
            EXPECT_FLOAT_EQ(d.vertices[v].x, next) << i << " drawn in the order asked for";
            next += 40.0f;
        }
    }

    // More quads of one state than a list holds: several lists, in order,
    // every quad drawn once.
    draws.clear();
    // Steps of 0.5 are exact in a float, so each position names its quad without rounding. The
    // test asks only for more than one list and does not fix how many quads a list holds.
    for (int i = 0; i < 1000; ++i) {
        DrawTestQuad(camera_, textures[0], static_cast<float>(i) * 0.5f, 0.0f, 1.0f, 255);
    }
    HudRenderer::FlushQuads();
    EXPECT_GT(draws.size(), 1u);
    std::size_t drawn = 0;
    for (const Draw &d : draws) {
        for (std::size_t v = 0; v < d.vertices.size(); v += 6) {
            EXPECT_FLOAT_EQ(d.vertices[v].x, static_cast<float>(drawn) * 0.5f);
            ++drawn;
        }
    }
    EXPECT_EQ(drawn, 1000u);
}

TEST_F(HudTest, TextAndTheEndOfAWidgetDrawTheWaitingQuadsFirst) {
    RzNamedTexture *bar = Texture("bar", 32, 8);
    // {raster, vertices} of each draw in order.
    const auto Drawn = [] {
        std::vector<std::pair<void *, std::size_t>> seen;
        for (const Draw &d : draws) {
            seen.push_back({d.raster, d.vertices.size()});
        }
        return seen;
    };
    // The quad was asked for before the text and has to be beneath it, so the text must send it
    // out first. Both bar quads share a state, but the text between them forbids joining them.
    DrawTestQuad(camera_, bar, 0.0f, 0.0f, 1.0f, 255);
    Text("A");
    DrawTestQuad(camera_, bar, 40.0f, 0.0f, 1.0f, 255);
    HudRenderer::FlushQuads();
    EXPECT_EQ(Drawn(), (std::vector<std::pair<void *, std::size_t>>{
                           {bar->raster, 6}, {falpha_->raster, 6}, {bar->raster, 6}}));
    // A button glyph inside the text goes out before the text's letters and
    // does not wait past the text.
    draws.clear();
    DrawTestQuad(camera_, bar, 0.0f, 0.0f, 1.0f, 255);
    Text("A#", 1.0f, buttons_);
    // There is no flush after the text: the button quad goes out within the call, although it
    // stands behind the A in the string.
    EXPECT_EQ(Drawn(), (std::vector<std::pair<void *, std::size_t>>{
                           {bar->raster, 6}, {buttons_->raster, 6}, {falpha_->raster, 6}}));

    // Two widgets of one state in the HUD pass: each widget's quads go out
    // when its Render ends, all before the pass puts its states back.
    draws.clear();
    fwtest::PacketBuilder b;
    b.Class("Hud").Float(HUD_SCALE, 1.0f).Class("HudTiledThing").Text(0, "digits");
    const std::vector<std::uint8_t> bytes = b.End().Bytes();
    std::unique_ptr<HudTiledThing> first(static_cast<HudTiledThing *>(Create("HudTiledThing", bytes)));
    std::unique_ptr<HudTiledThing> second(static_cast<HudTiledThing *>(Create("HudTiledThing", bytes)));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    states[RZ_RS_TEXTURE_ADDRESS] = RZ_TEXTURE_ADDRESS_CLAMP;
    HudRenderAll(camera_);
    // Two lists of 2 * 8 = 16 tiles, although their equal state would allow a single one. Waiting
    // beyond the end of the pass would also draw them with the restored clamp addressing, which
    // the check of the second list rules out.
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[0].vertices.size(), 16u * 6);
    EXPECT_EQ(draws[1].vertices.size(), 16u * 6);
    EXPECT_EQ(draws[1].addressing, RZ_TEXTURE_ADDRESS_WRAP) << "drawn inside the pass";
    EXPECT_EQ(states[RZ_RS_TEXTURE_ADDRESS], RZ_TEXTURE_ADDRESS_CLAMP) << "put back after";
}

} // namespace
