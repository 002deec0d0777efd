// The gameplay widgets on the fake engine's tick with their screen quads
// recorded: the weapon panel's timeline and its bad types, the crosshair's
// centre and colour, the segmented bar, its jolt and the overheat display;
// the notices, prompts, title and credits; the information picture's cycle,
// the logo's fades and the menu's panels.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "bacamera.h"
#include "badevice.h"
#include "baraster.h"
#include "barendst.h"
#include "batexdict.h"
#include "batextur.h"
#include "commandpacket.h"
#include "enginestart.h"
#include "entityfactory.h"
#include "frameloop.h"
#include "fwtestfixture.h"
#include "gameevents.h"
#include "gameoptions.h"
#include "hud.h"
#include "hudbar.h"
#include "hudcrosshair.h"
#include "hudinfo.h"
#include "hudmenu.h"
#include "hudmessages.h"
#include "rztestengine.h"
#include "hudweapondisplay.h"
#include "levelmanager.h"
#include "menupad.h"
#include "menutestpad.h"
#include "message.h"
#include "pipe/p2/baim3d.h"
#include "resourcelist.h"
#include "torvologo.h"

namespace {

// Four counted lines before the game level's.
const char kTitles[] = "# titles\nintro\n\nlogo\n*skip\nshell\nThe Quell Gate\nend\n";

// One recorded draw: its corners and the raster that was bound when it was drawn. A quad cut from
// a triangle list has four corners; any other primitive keeps as many vertices as it was drawn
// with.
struct Quad {
    std::vector<RzIm2DVertex> v;
    void *raster;
};
// Grows with each draw until it is cleared, so a test clears it just before a Render in order to
// count that Render's quads alone.
std::vector<Quad> quads;
// The engine sets the texture as a render state apart from the draw call, so the last one set is
// kept here for the next recorded primitive.
void *currentRaster = nullptr;

// A triangle list of quads is taken apart into the quads' four corners in
// strip order (its vertices 0, 1, 2 and 5).
RzBool WidgetRecordPrimitive(RzInt32 type, const void *vertices, RzInt32 count) {
    const RzIm2DVertex *v = static_cast<const RzIm2DVertex *>(vertices);
    // Other primitives are taken whole as one entry; a strip of four already has its corners in
    // the order the tests read.
    if (type != RZ_PRIMITIVE_TRIANGLE_LIST) {
        quads.push_back({std::vector<RzIm2DVertex>(v, v + count), currentRaster});
        return 1;
    }
    // Six vertices make one quad, and an incomplete group at the end is dropped. With the order 0,
    // 1, 2, 5 the entries v[0] and v[3] are opposite corners, which the tests use to work out
    // centres and widths.
    for (RzInt32 i = 0; i + 6 <= count; i += 6) {
        quads.push_back({{v[i], v[i + 1], v[i + 2], v[i + 5]}, currentRaster});
    }
    return 1;
}

// Takes the place of the device's state setter. States other than the texture raster are accepted
// and dropped, so the recorded quads say nothing of blending or filtering.
RzBool WidgetSetState(RzInt32 state, void *value) {
    if (state == RZ_RS_TEXTURE_RASTER) {
        currentRaster = value;
    }
    return 1;
}

// Answers zero to any state query, so code that reads a state in order to restore it later gets a
// defined value.
RzBool WidgetGetState(RzInt32, void *out) {
    *static_cast<RzInt32 *>(out) = 0;
    return 1;
}

// Fixture that puts the recording functions into the engine's device, gives the widgets a current
// texture dictionary and a camera, and offers helpers to build a widget, send it events and
// messages, tick it and render it. What it changes is global, so TearDown has to put it back for
// the next test.
class HudWidgetsTest : public fwtest::FrameworkStartedTest {
protected:
    void SetUp() override {
        fwtest::FrameworkStartedTest::SetUp();
        quads.clear();
        // The whole device block is copied before its three functions are replaced, so TearDown
        // can restore it with one assignment. It has to follow the base SetUp, which starts the
        // engine.
        savedDevice_ = RzEngineInstance->device;
        RzEngineInstance->device.im2DPrimitive = WidgetRecordPrimitive;
        RzEngineInstance->device.setRenderState = WidgetSetState;
        RzEngineInstance->device.getRenderState = WidgetGetState;
        Screen(640, 480);
        dictionary_ = RzTextureDictionaryNew();
        ASSERT_NE(dictionary_, nullptr);
        RzTextureDictionaryMakeCurrent(dictionary_);
        // Twenty ticks make a second, which is how the tests below turn tick counts into times
        // unless they set another step.
        FrameTime = 0.05f;
    }
    void TearDown() override {
        // Order matters here: entities go first, while the dictionary and camera they may use
        // still exist, and the deferred list operations are run before anything else is freed. The
        // device is restored before the base class shuts down.
        DeleteAllEntities();
        ProcessDeferredListOps();
        RzTextureDictionaryMakeCurrent(nullptr);
        RzTextureDictionaryDelete(dictionary_);
        // The global is cleared before the camera is destroyed, so it is not left pointing at
        // freed memory.
        MainCamera = nullptr;
        DestroyCamera(camera_);
        RzEngineInstance->device = savedDevice_;
        FrameTime = 1.0f / 60.0f;
        fwtest::FrameworkStartedTest::TearDown();
    }
    // Replaces the camera with one of the given size. It may be called again within a test, as the
    // crosshair test does for each screen size; the old camera is destroyed first.
    void Screen(RzInt32 width, RzInt32 height) {
        if (camera_) {
            MainCamera = nullptr;
            DestroyCamera(camera_);
        }
        camera_ = CreateCamera(width, height, 24);
        ASSERT_NE(camera_, nullptr);
        MainCamera = camera_;
    }
    // Adds a named texture to the current dictionary, where a widget can find it by the name in
    // its packet. The tests create their textures before the widget that names them.
    RzNamedTexture *Texture(const char *name, RzInt32 w, RzInt32 h) {
        RzNamedTexture *t = RzNamedTextureNew(RzDeviceRasterNew(w, h, 32, RZ_RASTER_TEXTURE));
        EXPECT_NE(t, nullptr);
        RzNamedTextureSetName(t, name);
        RzTextureDictionaryInsert(dictionary_, t);
        return t;
    }

public:
    // Builds a widget as level data would: a packet with the Hud base parameters first, then those
    // of the widget's own class, handed to the entity factory. The cast is unchecked, so className
    // must name the class T. It is static and public so that free helpers such as Panel and Bar
    // can call it.
    template <class T>
    static std::unique_ptr<T> Make(const char *className, const std::function<void(fwtest::PacketBuilder &)> &hud,
                                   const std::function<void(fwtest::PacketBuilder &)> &own) {
        fwtest::PacketBuilder b;
        b.Class("Hud");
        hud(b);
        b.Class(className);
        own(b);
        // Kept in a named local because the command packet is given a pointer into it, which has
        // to stay valid until Create returns.
        const auto bytes = b.End().Bytes();
        return std::unique_ptr<T>(
            static_cast<T *>(CEntityFactory::Create(className, CCommandPacket(bytes.data(), bytes.size()))));
    }
    // Sends an event by name. The tests look at the widget straight after the call, without a
    // tick, so handlers are expected to have run by the time it returns; data may therefore point
    // at a caller's local.
    static void Send(const char *name, void *data = nullptr) {
        std::uint32_t id = 0;
        SendGameEvent(GameEventIdFromName(&id, name), data);
    }
    // Runs the HUD's tick event directly, without the frame loop. The time that passes is count
    // times FrameTime, so a test sets FrameTime first.
    static void Tick(int count = 1) {
        for (int i = 0; i < count; ++i) {
            SendGameEvent(HudRunTickEventId(), nullptr);
        }
    }
    // A widget's Render as the HUD pass runs it: what it gathered is drawn.
    void Render(Hud &widget) {
        widget.Render(camera_);
        HudRenderer::FlushQuads();
    }
    // Broadcasts through the message system, which is separate from the game events that Send
    // uses. The name is registered only for the length of the call.
    static void Message(const char *name, void *data = nullptr) {
        CMessageRef ref;
        ref.Register(name, nullptr);
        BroadcastMessage(ref, data);
        ref.Unregister();
    }

protected:
    // Starts as null so that the first Screen call finds no old camera to destroy.
    RzCamera *camera_ = nullptr;
    RzTextureDictionary *dictionary_ = nullptr;
    RzDeviceBlock savedDevice_;
};

// A weapon panel with pictures named for weapon 0 and grenade type 3 alone; the bad types test
// relies on the other types having none.
std::unique_ptr<HudWeaponDisplay> Panel() {
    return HudWidgetsTest::Make<HudWeaponDisplay>(
        "HudWeaponDisplay", [](fwtest::PacketBuilder &b) { b.Int(HUD_X, 500).Int(HUD_Y, 380); },
        [](fwtest::PacketBuilder &b) {
            b.Text(HUD_WEAPON_TYPE_EVENT, "setHudWeaponType").Text(HUD_WEAPON_GRENADE_EVENT, "setGrenadeType");
            b.Text(HUD_WEAPON_METER_EVENT, "setAmmoRounds");
            b.Text(HUD_WEAPON_GRENADE_PICTURE_0 + 3, "grenade3");
            b.Text(HUD_WEAPON_PICTURE_0, "weapon0");
        });
}

// Runs ticks until the panel reaches the state (at most 400); the seconds.
float RunUntil(HudWeaponDisplay &panel, std::int32_t state) {
    int ticks = 0;
    // The state is checked before the first tick, so a panel already there returns 0 seconds.
    // Running out of ticks (20 s at the 0.05 s step) is not reported, so a caller that depends on
    // the state has to check it.
    while (panel.State() != state && ticks < 400) {
        HudWidgetsTest::Tick();
        ++ticks;
    }
    return static_cast<float>(ticks) * FrameTime;
}

TEST_F(HudWidgetsTest, WeaponPanelEntersThenOpensOnAChangeAndFoldsFourSecondsAfterTheLast) {
    auto panel = Panel();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->State(), HUD_WEAPON_BEFORE_START);
    // Five seconds, to show that time alone does not start the panel.
    Tick(100);
    EXPECT_EQ(panel->State(), HUD_WEAPON_BEFORE_START) << "waits for the HUD's start";

    Send("iMsgStartHud");
    const std::int32_t entry[] = {HUD_WEAPON_SLIDE_IN, HUD_WEAPON_PAUSE, HUD_WEAPON_FIRST_PART_GROWS,
                                  HUD_WEAPON_POWERING_UP, HUD_WEAPON_EXPANDED, HUD_WEAPON_FOLDING,
                                  HUD_WEAPON_FOLDED};
    // Each state has to be seen in this order. If the panel jumped over one, RunUntil would run
    // out of ticks and the assertion would name the state that was missed.
    for (std::int32_t state : entry) {
        RunUntil(*panel, state);
        ASSERT_EQ(panel->State(), state);
    }
    EXPECT_FLOAT_EQ(panel->Animated().x, 500.0f) << "slid in to its place";
    EXPECT_FLOAT_EQ(panel->Element(0).y, 39.0f) << "folded";
    Tick(200);
    EXPECT_EQ(panel->State(), HUD_WEAPON_FOLDED) << "folded waits without timing";

    std::int32_t type = 3;
    Send("setHudWeaponType", &type);
    EXPECT_EQ(panel->State(), HUD_WEAPON_EXPANDING);
    const float expanding = RunUntil(*panel, HUD_WEAPON_EXPANDED);
    // A quarter second is five ticks of 0.05 s; the tolerance allows one tick either way.
    EXPECT_NEAR(expanding, 0.25f, 0.06f);
    EXPECT_FLOAT_EQ(panel->Element(0).y, 83.0f) << "expanded";
    // Half of the four seconds is used up before the second change. If that change did not restart
    // the wait, the time measured below would be about 2 s and not 4 s.
    Tick(40);  // 2 s
    Send("setGrenadeType", &type);
    EXPECT_EQ(panel->State(), HUD_WEAPON_EXPANDED);
    const float held = RunUntil(*panel, HUD_WEAPON_FOLDING);
    EXPECT_NEAR(held, 4.0f, 0.06f) << "four seconds from the second change";
    RunUntil(*panel, HUD_WEAPON_FOLDED);

    // A change while folding turns the panel round at once.
    Send("setHudWeaponType", &type);
    // The panel is taken through to folding again and one tick into it, so that the change arrives
    // with the fold under way.
    RunUntil(*panel, HUD_WEAPON_EXPANDED);
    RunUntil(*panel, HUD_WEAPON_FOLDING);
    Tick();
    Send("setHudWeaponType", &type);
    EXPECT_EQ(panel->State(), HUD_WEAPON_EXPANDING);
}

// The meter (part 2) over the clip's loaded share: steady above half, a
// pulse from 131 towards 255 below it, a hard blink between 131 and 255
// under 0.3, and dark red under 0.15.
TEST_F(HudWidgetsTest, TheClipMeterPulsesThenBlinksAndTurnsRedAsTheClipEmpties) {
    RzNamedTexture *meterPicture = Texture("meter", 32, 32);
    auto panel = HudWidgetsTest::Make<HudWeaponDisplay>(
        "HudWeaponDisplay", [](fwtest::PacketBuilder &b) { b.Int(HUD_X, 500).Int(HUD_Y, 380); },
        [](fwtest::PacketBuilder &b) {
            // Only part 2 gets a picture, so a render gives exactly one quad and its colour is the
            // meter's.
            b.Text(HUD_WEAPON_PART_0 + 2, "meter").Text(HUD_WEAPON_METER_EVENT, "setAmmoRounds");
        });
    ASSERT_TRUE(panel && meterPicture);
    Send("iMsgStartHud");
    RunUntil(*panel, HUD_WEAPON_FOLDED);
    ASSERT_EQ(panel->State(), HUD_WEAPON_FOLDED);
    // Smaller steps once the panel is at rest: the 60 ticks per case now cover one second, sampled
    // finely enough to tell a smooth pulse from a hard blink.
    FrameTime = 1.0f / 60.0f;
    const struct {
        float share;
        std::uint32_t rgb;
        bool pulses;  // alphas between 131 and 255 seen
        bool hard;    // only 131 and 255
    } cases[] = {
        {1.0f, 0xFFFFFF, false, false},
        {0.6f, 0xFFFFFF, false, false},
        {0.4f, 0xFFFFFF, true, false},
        {0.2f, 0xFFFFFF, false, true},
        {0.1f, 0x800000, false, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.share);
        float share = c.share;
        Send("setAmmoRounds", &share);
        bool low = false, high = false, between = false;
        for (int tick = 0; tick < 60; ++tick) {
            Tick();
            // Cleared on each tick, so the single quad expected below belongs to this frame.
            quads.clear();
            Render(*panel);
            ASSERT_EQ(quads.size(), 1u);
            ASSERT_EQ(quads[0].raster, meterPicture->raster);
            // The colour is packed with alpha in the top byte and red, green and blue below it,
            // hence the mask for the tint and the shift for the alpha.
            const std::uint32_t colour = quads[0].v[0].colour;
            EXPECT_EQ(colour & 0xFFFFFFu, c.rgb);
            const std::uint32_t alpha = colour >> 24;
            EXPECT_GE(alpha, 131u);
            low = low || alpha == 131;
            // A sampled pulse need not land exactly on 255, so 250 and above counts as the top. A
            // hard blink shows only 131 and 255 and therefore never sets between.
            high = high || alpha >= 250;
            between = between || (alpha > 131 && alpha < 250);
        }
        // True in all five cases: the steady meter stays at 131, and the pulse and the blink both
        // come down to it.
        EXPECT_TRUE(low);
        EXPECT_EQ(high, c.pulses || c.hard);
        EXPECT_EQ(between, c.pulses);
    }
}

// Types index the panel's pictures: a negative one or grenade type 4 read
// outside them; over-large ones are cut to the last.
TEST_F(HudWidgetsTest, WeaponPanelIgnoresBadTypes) {
    Texture("weapon0", 64, 64);
    Texture("grenade3", 64, 64);
    auto panel = Panel();
    Send("iMsgStartHud");
    RunUntil(*panel, HUD_WEAPON_FOLDED);
    // The rows build on each other: a refused value must leave both types as the row before left
    // them. So -1 and -7 keep 0 and 0, 99 is cut to weapon 12, and 9 is cut to grenade 4 while the
    // weapon stays 12.
    const struct {
        const char *event;
        std::int32_t value;
        std::int32_t weapon, grenade;
    } cases[] = {
        {"setHudWeaponType", -1, 0, 0},
        {"setGrenadeType", -7, 0, 0},
        {"setHudWeaponType", 99, 12, 0},
        {"setGrenadeType", 9, 12, 4},
        {"setGrenadeType", 3, 12, 3},
    };
    for (const auto &c : cases) {
        std::int32_t value = c.value;
        Send(c.event, &value);
        EXPECT_EQ(panel->WeaponType(), c.weapon) << c.event << " " << c.value;
        EXPECT_EQ(panel->GrenadeType(), c.grenade) << c.event << " " << c.value;
    }
    EXPECT_EQ(panel->State(), HUD_WEAPON_EXPANDING) << "only good types opened it";
    RunUntil(*panel, HUD_WEAPON_EXPANDED);
    quads.clear();
    Render(*panel);
    EXPECT_EQ(quads.size(), 1u) << "the grenade picture of type 3 (weapon 12 has none)";
    std::int32_t four = 4;
    Send("setGrenadeType", &four);
    quads.clear();
    Render(*panel);
    EXPECT_TRUE(quads.empty()) << "grenade type 4 has no picture";
    // Events without data have to be survived too. The negative meter share that follows is raised
    // to 0.
    Send("setHudWeaponType", nullptr);
    float meter = -3.0f;
    Send("setAmmoRounds", &meter);
    EXPECT_EQ(panel->Meter(), 0.0f);
}

TEST_F(HudWidgetsTest, CrossHairAtOffsetZeroSitsOnTheIntegerCentreAndTurnsRedOnATarget) {
    Texture("cross0", 16, 16);
    Texture("cross2", 4, 4);
    // The options are global and outlast the test, so the value is kept here and put back at the
    // end.
    const std::int32_t savedOption = GameOptions.crosshairOption;
    const struct {
        RzInt32 width, height;
        std::int32_t highlight, option;
        std::uint32_t colour;
    } cases[] = {
        {640, 480, HERO_CROSSHAIR_PLAIN, 0, 0xFF00FF00u},
        {641, 481, HERO_CROSSHAIR_ON_TARGET, 0, 0xFFFF0020u},
        {800, 600, HERO_CROSSHAIR_ON_TARGET, 1, 0xFF00FF00u},
    };
    for (const auto &c : cases) {
        Screen(c.width, c.height);
        GameOptions.crosshairOption = c.option;
        auto cross = Make<HudCrossHair>(
            "HudCrossHair", [](fwtest::PacketBuilder &b) { b.Int(HUD_CENTRE, 1).Int(HUD_COLOUR, 0x00FF00); },
            [](fwtest::PacketBuilder &b) { b.Text(0, "cross0").Text(6, "cross2"); });
        ASSERT_NE(cross, nullptr);
        HeroCrosshairData data = {1.0472f, 0.0f, 0.0f, 0, c.highlight};
        Message("MSG_CROSSHAIRDATA", &data);
        quads.clear();
        Render(*cross);
        ASSERT_EQ(quads.size(), 2u) << "the kind's picture and the centre";
        for (const Quad &q : quads) {
            // The mean of two opposite corners is the quad's centre. The division of the width is
            // done in integers before the cast, which is the rounding under test.
            EXPECT_FLOAT_EQ((q.v[0].x + q.v[3].x) * 0.5f, static_cast<float>(c.width / 2)) << c.width;
            EXPECT_FLOAT_EQ((q.v[0].y + q.v[3].y) * 0.5f, static_cast<float>(c.height / 2)) << c.height;
            EXPECT_EQ(q.v[0].colour, c.colour) << c.width;
        }
        // Kinds past the five pictures, and none, draw nothing.
        for (std::int32_t kind : {std::int32_t{5}, std::int32_t{1000}, std::int32_t{HERO_CROSSHAIR_NONE}}) {
            data.kind = kind;
            Message("MSG_CROSSHAIRDATA", &data);
            quads.clear();
            Render(*cross);
            EXPECT_TRUE(quads.empty()) << kind;
        }
        Message("MSG_CROSSHAIRDATA", nullptr);
        EXPECT_EQ(cross->Data().kind, HERO_CROSSHAIR_NONE);
    }
    GameOptions.crosshairOption = savedOption;
}

// A bar at x 100 fed by setHealthBar. It is made with the instant flag, and the segment test
// renders straight after the event, with no ticks for the shown value to catch up.
std::unique_ptr<HudBar> Bar(std::int32_t segments, bool knock = false) {
    return HudWidgetsTest::Make<HudBar>(
        "HudBar", [](fwtest::PacketBuilder &b) { b.Int(HUD_X, 100).Int(HUD_Y, 20); },
        [segments, knock](fwtest::PacketBuilder &b) {
            b.Text(HUD_BAR_TEXTURE, "bar").Text(HUD_BAR_VALUE_EVENT, "setHealthBar");
            b.Int(HUD_BAR_SEGMENTS, segments).Int(HUD_BAR_INSTANT, 1).Int(HUD_BAR_KNOCK, knock ? 1 : 0);
        });
}

TEST_F(HudWidgetsTest, FourSegmentsDrawTheValueThenContinueWithTheSecondValue) {
    Texture("bar", 32, 8);
    auto bar = Bar(4);
    ASSERT_NE(bar, nullptr);
    // With four segments, 0.6 is 2.4 segments: two full quads and one of 0.4. The second value,
    // 0.3, is 1.2 segments: 0.6 to finish the third segment, starting at 0.4 in the texture, then
    // 0.6 of the fourth.
    float values[2] = {0.6f, 0.3f};
    Send("setHealthBar", values);
    quads.clear();
    Render(*bar);
    // {texture window start, width, second colour}
    const struct {
        float tu, du;
        bool second;
    } expected[] = {
        {0.0f, 1.0f, false}, {0.0f, 1.0f, false}, {0.0f, 0.4f, false}, {0.4f, 0.6f, true}, {0.0f, 0.6f, true},
    };
    ASSERT_EQ(quads.size(), 5u);
    float pen = 100.0f;
    for (std::size_t i = 0; i < 5; ++i) {
        const RzIm2DVertex *v = quads[i].v.data();
        EXPECT_NEAR(v[0].u, expected[i].tu, 1e-5f) << i;
        EXPECT_NEAR(v[3].u - v[0].u, expected[i].du, 1e-5f) << i;
        EXPECT_NEAR(v[0].x, pen, 1e-3f) << i << " follows the previous quad";
        // A full segment is as wide as the 32 pixel texture, so the quads start at 100, 132, 164,
        // 176.8 and 196. A gap or an overlap would show up here.
        pen += 32.0f * expected[i].du;
        EXPECT_EQ(v[0].colour, expected[i].second ? 0xFF2D2D51u : 0xFFFFFFFFu) << i;
    }

    // A bound on the segments: a huge count from level data is cut.
    auto many = Bar(1 << 30);
    Send("setHealthBar", values);
    quads.clear();
    Render(*many);
    // Quads can outnumber segments, since a segment shared by both values takes two; above, four
    // segments gave five quads.
    EXPECT_LE(quads.size(), static_cast<std::size_t>(HudBar::kMaxSegments + 2));
}

TEST_F(HudWidgetsTest, KnockedBarJoltsLeftOnABigLossAndSpringsBack) {
    Texture("bar", 32, 8);
    auto bar = Bar(4, true);
    // Both rows start from 0.9. Losing 0.2 pushes the bar 4 pixels left, to 96; losing 0.05 leaves
    // it at 100.
    const struct {
        float to;
        bool jolt;
    } cases[] = {{0.7f, true}, {0.85f, false}};
    for (const auto &c : cases) {
        float full[2] = {0.9f, 0.0f};
        Send("setHealthBar", full);
        // Ten seconds for the bar to come to rest, as the second row starts from the 0.7 left by
        // the first. The jolt below can only be judged from the resting place.
        Tick(200);
        ASSERT_NEAR(bar->SlideX(), 100.0f, 0.01f);
        float hit[2] = {c.to, 0.0f};
        Send("setHealthBar", hit);
        // Read before any tick, so the jolt has to come from the value event itself.
        EXPECT_FLOAT_EQ(bar->SlideX(), c.jolt ? 96.0f : 100.0f) << c.to;
        Tick(200);
        EXPECT_NEAR(bar->SlideX(), 100.0f, 0.01f) << c.to;
    }
}

// The turret's overheat display: a bar shown and hidden by the turret's
// messages and fed its heat pair.
TEST_F(HudWidgetsTest, OverheatBarFollowsTheTurretsMessages) {
    Texture("bar", 32, 8);
    auto bar = Make<HudBar>(
        "HudBar",
        [](fwtest::PacketBuilder &b) {
            b.Int(HUD_VISIBLE, 0).Text(HUD_SHOW_MESSAGE, "iMsgEnableOverheat");
            b.Text(HUD_HIDE_MESSAGE, "iMsgDisableOverheat");
        },
        [](fwtest::PacketBuilder &b) { b.Text(HUD_BAR_TEXTURE, "bar").Text(HUD_BAR_VALUE_EVENT, "iMsgUpdateOverheat"); });
    EXPECT_FALSE(bar->IsVisible());
    Message("iMsgEnableOverheat");
    EXPECT_TRUE(bar->IsVisible());
    float heat[2] = {0.25f, 0.75f};
    // The event's data is a pair of floats: the first becomes the bar's value and the second its
    // second value.
    Send("iMsgUpdateOverheat", heat);
    EXPECT_FLOAT_EQ(bar->Value(), 0.25f);
    EXPECT_FLOAT_EQ(bar->SecondValue(), 0.75f);
    Message("iMsgDisableOverheat");
    EXPECT_FALSE(bar->IsVisible());
}

// With the start flag the bar stays hidden in state 0 until the HUD starts, whatever its visible
// parameter.
TEST_F(HudWidgetsTest, BarWithStartFlagWaitsThenSlidesInFull) {
    Texture("bar", 32, 8);
    auto bar = Make<HudBar>(
        "HudBar", [](fwtest::PacketBuilder &b) { b.Int(HUD_X, 100); },
        [](fwtest::PacketBuilder &b) { b.Text(HUD_BAR_TEXTURE, "bar").Int(HUD_BAR_START, 1).Int(HUD_BAR_SEGMENTS, 4); });
    EXPECT_FALSE(bar->IsVisible());
    EXPECT_EQ(bar->State(), 0);
    Send("iMsgStartHud");
    EXPECT_TRUE(bar->IsVisible());
    Tick(5);  // 0.25 s
    EXPECT_EQ(bar->State(), 2);
    EXPECT_FLOAT_EQ(bar->SlideX(), 100.0f);
    // No value event has been sent: the bar fills to 1 by itself after sliding in.
    Tick(30);
    EXPECT_FLOAT_EQ(bar->ShownValue(), 1.0f);
}

// Five notices in one tick: shown one by one as the list scrolls, the last
// two only as the first ones expire.
TEST_F(HudWidgetsTest, FiveNoticesInOneTickComeInTurn) {
    auto pickup = Make<HudPickup>("HudPickup", [](fwtest::PacketBuilder &) {}, [](fwtest::PacketBuilder &) {});
    ASSERT_NE(pickup, nullptr);
    char names[5][8] = {"n0", "n1", "n2", "n3", "n4"};
    for (char *name : names) {
        Send("setPickupDisplay", name);
    }
    Send("setPickupDisplay", nullptr);
    // Times in seconds at which each notice was first seen and first missed again; -1 means not
    // yet.
    float appeared[5] = {-1, -1, -1, -1, -1};
    float gone[5] = {-1, -1, -1, -1, -1};
    // Fifteen seconds, enough for the last notice too: it can come up at about 4.55 s, when the
    // second one goes, and lasts four seconds.
    for (int tick = 1; tick <= 300; ++tick) {
        Tick();
        const char *texts[3] = {};
        const int count = pickup->ShownTexts(texts);
        ASSERT_LE(count, 3);
        for (int n = 0; n < 5; ++n) {
            bool shown = false;
            for (int i = 0; i < count; ++i) {
                shown = shown || std::strcmp(texts[i], names[n]) == 0;
            }
            const float t = static_cast<float>(tick) * FrameTime;
            if (shown && appeared[n] < 0.0f) {
                appeared[n] = t;
            }
            // A notice counts as gone only once it has been seen; otherwise those still waiting
            // their turn would be marked at the first tick.
            if (!shown && appeared[n] >= 0.0f && gone[n] < 0.0f) {
                gone[n] = t;
            }
        }
    }
    EXPECT_NEAR(appeared[0], 0.05f, 1e-4f);
    // The first three come half a second apart, at about 0.05, 0.55 and 1.05 s. The tolerance is
    // two ticks.
    EXPECT_NEAR(appeared[1] - appeared[0], 0.5f, 0.11f);
    EXPECT_NEAR(appeared[2] - appeared[1], 0.5f, 0.11f);
    EXPECT_NEAR(gone[0], 4.05f, 0.11f) << "four seconds on screen";
    // At most three notices are listed, so the fourth needs the first one's place and the fifth
    // the second one's. Both may happen within the same tick, hence not strictly greater.
    EXPECT_GE(appeared[3], gone[0]);
    EXPECT_GE(appeared[4], gone[1]);
    for (float t : gone) {
        EXPECT_GT(t, 0.0f) << "every notice went in the end";
    }
}

// While the game is paused the notices neither age nor show: they would
// stand over the pause menu's footer.
TEST_F(HudWidgetsTest, NoticesWaitOutOfSightWhileTheGameIsPaused) {
    Texture("falpha", 256, 256);
    Texture("fpunc", 128, 128);
    auto pickup = Make<HudPickup>("HudPickup", [](fwtest::PacketBuilder &) {}, [](fwtest::PacketBuilder &) {});
    ASSERT_NE(pickup, nullptr);
    char text[] = "Rifle";
    Send("setPickupDisplay", text);
    Tick(2);
    quads.clear();
    Render(*pickup);
    EXPECT_FALSE(quads.empty()) << "the notice is not drawn in play";
    // No ticks run between the renders from here on, so only the change of game mode can make the
    // quads vanish and return.
    SetPausedMode();
    quads.clear();
    Render(*pickup);
    EXPECT_TRUE(quads.empty()) << "the notice is drawn over the pause menu";
    SetRunningMode();
    quads.clear();
    Render(*pickup);
    EXPECT_FALSE(quads.empty()) << "the notice did not come back after the pause";
}

TEST_F(HudWidgetsTest, StarredNoticeIsListedOnce) {
    auto pickup = Make<HudPickup>("HudPickup", [](fwtest::PacketBuilder &) {}, [](fwtest::PacketBuilder &) {});
    char starred[] = "*Medkit";
    char plain[] = "Rifle";
    for (char *text : {starred, starred, plain, plain}) {
        Send("setPickupDisplay", text);
    }
    // One and a half seconds: long enough for three notices at half second steps, and too short
    // for the first to expire.
    Tick(30);
    const char *texts[3] = {};
    ASSERT_EQ(pickup->ShownTexts(texts), 3);
    // The newest notice is at index 0 and the oldest last. The repeated starred text takes one
    // entry, with its star kept, while the repeated plain one takes two.
    EXPECT_STREQ(texts[2], "*Medkit");
    EXPECT_STREQ(texts[1], "Rifle");
    EXPECT_STREQ(texts[0], "Rifle");
}

// Adds a helper for the prompt widget, which reads its lines from a text resource named by a
// further CSystemCommands part of the packet; Make builds only the Hud and widget parts.
class PromptTest : public HudWidgetsTest {
protected:
    // The prompts as the text resource "prompts" (id "p") attached.
    std::unique_ptr<HudActionMessage> Prompts(const char *lines) {
        // The extra byte takes the string's closing zero into the resource. The resource is loaded
        // before the widget is created, because the packet refers to it by its id.
        std::vector<std::uint8_t> text(lines, lines + std::strlen(lines) + 1);
        EXPECT_TRUE(fwtest::ReadLevelBytes(
            fwtest::ChunkBuilder().Chunk(0x716, fwtest::EmbeddedPayload("prompts", "p", "rzID_TEXTFILE", text)).Get()));
        const auto packet =
            fwtest::PacketBuilder().Class("Hud").Class("HudActionMessage").Class("CSystemCommands").Text(0, "p").End().Bytes();
        return std::unique_ptr<HudActionMessage>(static_cast<HudActionMessage *>(
            CEntityFactory::Create("HudActionMessage", CCommandPacket(packet.data(), packet.size()))));
    }
};

TEST_F(PromptTest, PromptStaysSixteenTicksAfterItsLastEventAndPulses) {
    FrameTime = 1.0f / 60.0f;
    // Two of these lines become prompts: one with quoted text and one with a bare word. The blank
    // line and the two starting with # are skipped.
    auto prompts = Prompts("# prompts\n\niMsgCoverPrompt \"Press *A to take cover\"\n#iMsgOff off\nbutton push\n");
    ASSERT_NE(prompts, nullptr);
    ASSERT_EQ(prompts->PromptCount(), 2);
    EXPECT_STREQ(prompts->PromptText(0), "Press *A to take cover");
    EXPECT_STREQ(prompts->PromptText(1), "push");
    float lowest = 1.0f, highest = 0.0f;
    for (int i = 0; i < 120; ++i) {
        // The event is repeated on each tick, as for a hero who stays in range, so the prompt
        // remains up for two seconds and its pulse can be followed between 0.2 and 1.
        Send("iMsgCoverPrompt");
        Tick();
        EXPECT_TRUE(prompts->IsVisible());
        lowest = std::fmin(lowest, prompts->Pulse());
        highest = std::fmax(highest, prompts->Pulse());
    }
    EXPECT_NEAR(lowest, 0.2f, 0.03f);
    EXPECT_FLOAT_EQ(highest, 1.0f);
    // Its event was never sent, so one prompt being shown does not activate the other.
    EXPECT_FALSE(prompts->IsActive(1));
    Tick(16);
    EXPECT_TRUE(prompts->IsVisible()) << "16 ticks after the last event";
    Tick(2);
    EXPECT_FALSE(prompts->IsVisible());
    EXPECT_FALSE(prompts->IsActive(0));

    Send("HeroIsDead");
    // The hero's death empties the list itself, so the event sent next finds no prompt to bring
    // up.
    EXPECT_EQ(prompts->PromptCount(), 0);
    Send("iMsgCoverPrompt");
    Tick();
    EXPECT_FALSE(prompts->IsVisible()) << "the dead hero's prompts are gone for good";
}

// Given to HudTitleCurrentLevel so that the title sees the game level as current without a level
// being loaded.
std::int32_t GameLevel() { return LEVEL_GAME; }

TEST_F(HudWidgetsTest, TitleFadesInHoldsFadesOutAndGoes) {
    rztest::InstallMemoryFiles();
    // The file has to be in place before the widget is made, as the title is read back right
    // after. It is stored without a closing zero, like a file on disk.
    rztest::Files().files["pc/english text/titles.txt"] =
        std::vector<std::uint8_t>(kTitles, kTitles + std::strlen(kTitles));
    HudTitleCurrentLevel = GameLevel;
    auto title = Make<HudTitle>(
        "HudTitle", [](fwtest::PacketBuilder &) {},
        [](fwtest::PacketBuilder &b) {
            b.Text(0, "iMsgShowTitle").Float(1, 1.0f).Float(2, 2.0f).Float(3, 1.0f);
        });
    ASSERT_NE(title, nullptr);
    EXPECT_STREQ(title->Title(LEVEL_GAME), "The Quell Gate");
    FrameTime = 0.05f;
    Send("iMsgShowTitle");
    EXPECT_TRUE(title->IsShowing());
    // One second in, two held and one out, at twenty ticks a second: tick 10 is 0.5 s and half
    // alpha, ticks 20 to 60 are full, tick 70 is 3.5 s and half again, and tick 82 is past the 4 s
    // total.
    const struct {
        int ticks;  // from the show event
        int alpha;  // -1: gone
    } reads[] = {{10, 127}, {20, 255}, {40, 255}, {60, 255}, {70, 127}, {82, -1}};
    int ticks = 0;
    for (const auto &r : reads) {
        // The table counts ticks from the show event, so only the difference to the last read is
        // run.
        Tick(r.ticks - ticks);
        ticks = r.ticks;
        if (r.alpha < 0) {
            EXPECT_FALSE(title->IsShowing()) << ticks;
            EXPECT_FALSE(title->IsVisible()) << ticks;
        } else {
            EXPECT_NEAR(title->Alpha(), r.alpha, 1) << ticks;
        }
    }
    HudTitleCurrentLevel = [] { return static_cast<std::int32_t>(LEVEL_NONE); };
    Send("iMsgShowTitle");
    EXPECT_FALSE(title->IsShowing()) << "no level, no title";
    // The memory files are shared with other tests, so this one takes its file away again.
    rztest::Files().files.clear();
}

} // namespace

namespace {

// Hidden credits stand still: the text does not scroll on unseen and
// comes up where it was when the widget is shown.
TEST_F(HudWidgetsTest, CreditsScrollOnlyWhileShown) {
    auto credits = HudWidgetsTest::Make<HudCredits>(
        "HudCredits",
        [](fwtest::PacketBuilder &b) { b.Text(HUD_SHOW_EVENT, "creditsShow").Int(HUD_VISIBLE, 0); },
        [](fwtest::PacketBuilder &) {});
    ASSERT_NE(credits, nullptr);
    ASSERT_FALSE(credits->IsVisible());
    Tick(30);
    // Still at its starting offset after 30 hidden ticks. Once shown it moves by one unit a tick,
    // so three ticks give -237.
    EXPECT_EQ(credits->ScrollPosition(), -240.0f);
    Send("creditsShow");
    Tick(3);
    EXPECT_EQ(credits->ScrollPosition(), -237.0f);
}

}  // namespace

namespace {

// The information picture uncovers the screen over a second, waits, and
// covers it again over the last second; a select press skips the wait, but
// only once two seconds have passed.
TEST_F(HudWidgetsTest, InfoPictureCyclesAndASelectPressAfterTwoSecondsSkipsTheWait) {
    Texture("info", 64, 64);
    FrameTime = 0.0625f;  // sixteen ticks a second, added up without rounding
    struct Read {
        int tick;  // ticks from the start
        float timer;
        int alpha;
    };
    // At half a second the alpha is 63 and not 127: the values fit the square of the time left,
    // 0.5 times 0.5 times 255, on the way in and on the way out.
    const struct {
        float duration;  // as given
        int pressTick;   // the tick the select button is down (-1: never)
        std::vector<Read> reads;
    } cases[] = {
        // 0.5 s: a quarter of the cover left. A press at 1.5 s is not read.
        {10.0f, 24, {{8, 0.5f, 63}, {24, 1.5f, 0}, {25, 1.5625f, 0}, {40, 2.5f, 0}}},
        // A press at 3 s jumps to 9 s: the cover is a quarter back at 9.5 s
        // and whole at 10 s; past it the cycle restarts.
        {10.0f, 48, {{49, 9.0f, 0}, {57, 9.5f, 63}, {65, 10.0f, 255}, {66, 0.0f, 255}, {74, 0.5f, 63}}},
        // Too short a duration is taken as ten seconds; no press, no skip.
        {4.0f, -1, {{80, 5.0f, 0}, {152, 9.5f, 63}, {161, 0.0f, 255}}},
    };
    for (const auto &c : cases) {
        // Made anew for each case so that its count of reads starts at zero, and declared before
        // the widget so that it is destroyed after it.
        menutest::FakePad pad;
        auto info = Make<HudInfo>(
            "hudinfo", [](fwtest::PacketBuilder &b) { b.Int(HUD_X, 10).Int(HUD_Y, 20); },
            [&](fwtest::PacketBuilder &b) { b.Text(HUD_INFO_PICTURE, "info").Float(HUD_INFO_DURATION, c.duration); });
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(info->Duration(), c.duration < 10.0f ? 10.0f : c.duration);
        int ticks = 0;
        for (const auto &r : c.reads) {
            for (; ticks < r.tick; ++ticks) {
                // The button is down for the one tick that begins at pressTick. In the second case
                // the press at tick 48, which is 3 s, shows as a timer of 9 s at tick 49.
                pad.buttons = ticks == c.pressTick ? MENU_BUTTON_SELECT & 0x01 : 0;
                Tick();
            }
            EXPECT_NEAR(info->Timer(), r.timer, 0.01f) << c.duration << " tick " << ticks;
            EXPECT_NEAR(info->PictureAlpha(), r.alpha, 1) << c.duration << " tick " << ticks;
        }
        EXPECT_GT(pad.asks, 0) << "the pad is read after two seconds";
        // Drawn as one sprite in the picture's alpha.
        quads.clear();
        Render(*info);
        ASSERT_EQ(quads.size(), 1u);
        EXPECT_EQ(quads[0].v[0].colour >> 24, info->PictureAlpha());
    }
}

// The logo: hidden, fading out or fading in over 0.04 s, then held.
TEST_F(HudWidgetsTest, LogoFadesByItsModeThenHolds) {
    Texture("logo", 64, 32);
    FrameTime = 0.02f;
    const struct {
        std::int32_t mode;
        int halfway;  // alpha after one tick (0.02 s)
        int after;    // alpha from 0.04 s on
    } cases[] = {{TORVO_LOGO_HIDDEN, 0, 0}, {TORVO_LOGO_FADE_OUT, 127, 0}, {TORVO_LOGO_FADE_IN, 127, 255}};
    // One tick of 0.02 s is half of the fade, so both fading modes read 127 there and then end at
    // opposite values.
    for (const auto &c : cases) {
        auto logo = Make<TorvoLogo>(
            "torvologo", [](fwtest::PacketBuilder &) {},
            [&](fwtest::PacketBuilder &b) {
                b.Text(TORVO_LOGO_TEXTURE, "logo").Int(TORVO_LOGO_MODE, c.mode).Float(TORVO_LOGO_DURATION, 4.0f);
            });
        ASSERT_NE(logo, nullptr);
        Tick();
        EXPECT_NEAR(logo->LogoAlpha(), c.halfway, 1) << c.mode;
        Tick(3);
        EXPECT_EQ(logo->LogoAlpha(), c.after) << c.mode;
        Tick(100);
        EXPECT_EQ(logo->LogoAlpha(), c.after) << c.mode << ": the timer never restarts";
        quads.clear();
        Render(*logo);
        // The sprite is drawn even at alpha 0, so the hidden logo also gives one quad.
        ASSERT_EQ(quads.size(), 1u);
        EXPECT_EQ(quads[0].v[0].colour >> 24, static_cast<std::uint32_t>(c.after));
    }
}

}  // namespace

namespace {

// An in-game menu lays its background panel behind the page and a band of
// it behind the footer's two hint lines, across the screen; the title menu
// has no panel.
TEST_F(HudWidgetsTest, InGameMenusPutAPanelBandBehindTheFooter) {
    // Its raster picks out the panel's quads from whatever else the menu draws.
    RzNamedTexture *panel = Texture("panel", 64, 32);
    const struct {
        const char *script;
        std::size_t panels;
    } cases[] = {
        {"AE_MENU1DEV -menuID 0 -menuType list\n-label RESUME\n-exit\n-tag 1\n-end\n", 2},
        {"AE_MENU1DEV -menuID 2 -menuType list\n-label LEVEL\n-exit\n-tag 3\n-end\n"
         "AE_MAIN -menuID 3 -menuType list\n-label NEW GAME\n-exit\n-tag 0\n-end\n", 0},
    };
    for (const auto &c : cases) {
        std::vector<std::uint8_t> text(c.script, c.script + std::strlen(c.script) + 1);
        ASSERT_TRUE(fwtest::ReadLevelBytes(
            fwtest::ChunkBuilder().Chunk(0x716, fwtest::EmbeddedPayload("menu", "m", "rzID_TEXTFILE", text)).Get()));
        const auto bytes = fwtest::PacketBuilder()
                               .Class("Hud")
                               .Int(HUD_Y, 150)
                               .Class("HudMenu")
                               .Text(HUD_MENU_BACKGROUND, "panel")
                               .Int(HUD_MENU_PANEL_ALPHA, 200)
                               .Class("CSystemCommands")
                               .Text(0, "m")
                               .End()
                               .Bytes();
        const CCommandPacket packet(bytes.data(), bytes.size());
        std::unique_ptr<HudMenu> menu(static_cast<HudMenu *>(CEntityFactory::Create("HudMenu", packet)));
        ASSERT_NE(menu, nullptr);
        // The menu is rendered with the game paused, and the mode is set back straight after so
        // that it does not carry over to the next case.
        SetPausedMode();
        quads.clear();
        Render(*menu);
        SetRunningMode();
        // These pointers lead into quads, so nothing may be drawn or cleared while they are in
        // use.
        std::vector<const Quad *> drawn;
        for (const Quad &q : quads) {
            if (q.raster == panel->raster) {
                drawn.push_back(&q);
            }
        }
        ASSERT_EQ(drawn.size(), c.panels) << c.script;
        if (c.panels == 2) {
            // The footer's lines: 0.26 of a line high from y 374, the second
            // 1.2 lines below the first.
            const float line = HudFontTemplate().lineHeight * 0.26f;
            // The page's panel is drawn first and the footer's band second.
            const std::vector<RzIm2DVertex> &v = drawn[1]->v;
            // The extremes are taken over all the corners, so the check does not depend on their
            // order.
            float top = v[0].y, bottom = v[0].y, left = v[0].x, right = v[0].x;
            for (const RzIm2DVertex &corner : v) {
                top = std::fmin(top, corner.y);
                bottom = std::fmax(bottom, corner.y);
                left = std::fmin(left, corner.x);
                right = std::fmax(right, corner.x);
            }
            EXPECT_LT(top, 374.0f);
            // The second line starts 1.2 lines below the first and is one line high, so the text
            // ends 2.2 lines below 374. The band has to reach past that and still end above the
            // screen's lower edge.
            EXPECT_GT(bottom, 374.0f + 2.2f * line);
            EXPECT_LT(bottom, 480.0f);
            EXPECT_LE(left, 0.0f);
            EXPECT_GE(right, 640.0f);
            EXPECT_EQ(v[0].colour >> 24, 200u) << "the panel's own alpha";
        }
        // The menu goes before the resources it was built from. Freeing them lets the next case
        // load its own script under the same id.
        menu.reset();
        FreeAllResources();
    }
}

}  // namespace
