// The cinema bars on the fake engine's tick: growth to the maximum, depth by
// screen height, retract and disable, the degenerate maximum and speed; and
// the GPS line's bounded text.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bacamera.h"
#include "badevice.h"
#include "commandpacket.h"
#include "enginestart.h"
#include "entityfactory.h"
#include "frameloop.h"
#include "fwtestfixture.h"
#include "gameevents.h"
#include "gameoptions.h"
#include "heroservices.h"
#include "hud.h"
#include "hudcinema.h"
#include "hudgps.h"

namespace {

// Turns event ids back into names, so a test can compare what was sent as readable text. Names
// land in heard in the order the events arrive and are not cleared between steps, so a test that
// runs several passes sees them all in one list.
class EventNames : public CGameEventListener {
public:
    void Listen(const char *name) {
        std::uint32_t id = 0;
        GameEventIdFromName(&id, name);
        ids_.push_back({id, name});
        SubscribeGameEvent(this, &ids_.back().first);
    }
    void Forget() {
        for (auto &id : ids_) {
            UnsubscribeGameEvent(this, &id.first);
        }
    }
    // Compares ids by value and ignores the event's data. An id that was not passed to Listen
    // leaves no trace.
    void OnGameEvent(const std::uint32_t *eventId, void *) override {
        for (const auto &id : ids_) {
            if (id.first == *eventId) {
                heard.push_back(id.second);
            }
        }
    }
    std::vector<std::string> heard;

private:
    std::vector<std::pair<std::uint32_t, std::string>> ids_;
};

class HudCinemaTest : public fwtest::FrameworkTest {
protected:
    void SetUp() override {
        fwtest::FrameworkTest::SetUp();
        // The tests compare the whole heard list, so listening for all four names also proves that
        // the ones left out of an expectation were not sent.
        for (const char *name : {"iMsgShowTitle", "iMsgEndTransmission", "iMsgDisableHud", "iMsgStartHud"}) {
            events_.Listen(name);
        }
    }
    void TearDown() override {
        events_.Forget();
        // The global is cleared before the camera it points at is destroyed. camera_ is null here
        // when a test made no camera or has already destroyed its own.
        MainCamera = nullptr;
        if (camera_) {
            DestroyCamera(camera_);
        }
        fwtest::FrameworkTest::TearDown();
    }
    void Screen(std::int32_t width, std::int32_t height) {
        // Overwrites camera_ without freeing it, so a test that needs a second screen must destroy
        // the first camera beforehand.
        camera_ = CreateCamera(width, height, 24);
        ASSERT_NE(camera_, nullptr);
        MainCamera = camera_;
    }
    // Builds the bars through the entity factory from a packet with the Hud section ahead of the
    // CHudCinema one. The caller owns the result, which is null if the factory returns null.
    static std::unique_ptr<CHudCinema> Bars(float maximum, float speed) {
        fwtest::PacketBuilder b;
        b.Class("Hud").Int(HUD_COLOUR, 0x000000).Class("CHudCinema");
        b.Text(HUD_CINEMA_START_EVENT, "iMsgCinemaBarsExtend");
        b.Text(HUD_CINEMA_RETRACT_EVENT, "iMsgCinemaBarsRetract");
        b.Text(HUD_CINEMA_DISABLE_EVENT, "iMsgCinemaBarsDisable");
        b.Float(HUD_CINEMA_MAXIMUM_HEIGHT, maximum).Float(HUD_CINEMA_SPEED, speed);
        const auto bytes = b.End().Bytes();
        return std::unique_ptr<CHudCinema>(static_cast<CHudCinema *>(
            CEntityFactory::Create("CHudCinema", CCommandPacket(bytes.data(), bytes.size()))));
    }
    static void Send(const char *name, void *data = nullptr) {
        std::uint32_t id = 0;
        SendGameEvent(GameEventIdFromName(&id, name), data);
    }
    // Ticks until the bars stop changing or are stopped; the count.
    static int TicksToRest(CHudCinema &bars) {
        // A tick that changes nothing is counted too, so bars resting while still active add one
        // to the result; bars that stop on their last step do not. The limit of 1000 ends the loop
        // if they never settle.
        int ticks = 0;
        // No height equals -1 at the start, so the first tick runs even when the bars are at 0.
        float last = -1.0f;
        while (bars.IsActive() && bars.CurrentHeight() != last && ticks < 1000) {
            last = bars.CurrentHeight();
            SendGameEvent(HudRunTickEventId(), nullptr);
            ++ticks;
        }
        return ticks;
    }

    RzCamera *camera_ = nullptr;
    EventNames events_;
};

TEST_F(HudCinemaTest, BarsTakeFifteenTicksAndEndSixtyUnitsDeep) {
    const struct {
        std::int32_t height;
        float depth;
    } screens[] = {{480, 60.0f}, {960, 120.0f}};
    for (const auto &screen : screens) {
        // Multiplies before dividing to keep the integer width exact: 480 gives 640 and 960 gives
        // 1280.
        Screen(screen.height * 4 / 3, screen.height);
        auto bars = Bars(60.0f, 4.0f);
        ASSERT_NE(bars, nullptr);
        EXPECT_FALSE(bars->IsVisible());
        std::int32_t mode = 0;
        Send("iMsgCinemaBarsExtend", &mode);
        EXPECT_TRUE(bars->IsActive());
        EXPECT_TRUE(bars->IsVisible());
        int ticks = 0;
        while (bars->CurrentHeight() < 60.0f && ticks < 100) {
            SendGameEvent(HudRunTickEventId(), nullptr);
            ++ticks;
        }
        // 60 units at 4 a tick is 15 ticks, whatever the screen height.
        EXPECT_EQ(ticks, 15) << screen.height;
        const RzIm2DVertex *v = bars->Vertices();
        // The depth scales with height / 480, so 60 units are 60 pixels at 480 and 120 at 960. The
        // bottom edges then lie at 420 and 840.
        EXPECT_FLOAT_EQ(v[1].y, screen.depth) << "top bar's inner edge";
        EXPECT_FLOAT_EQ(v[4].y, static_cast<float>(screen.height) - screen.depth) << "bottom bar's inner edge";
        EXPECT_EQ(v[0].colour, 0xFF000000u);
        bars.reset();
        MainCamera = nullptr;
        DestroyCamera(camera_);
        // Without this, TearDown would destroy the last camera a second time.
        camera_ = nullptr;
    }
    // One event for each screen, since the list runs on through both passes.
    EXPECT_EQ(events_.heard, (std::vector<std::string>{"iMsgShowTitle", "iMsgShowTitle"}));
}

TEST_F(HudCinemaTest, RetractShrinksAndStopsDisableStopsAtOnce) {
    Screen(640, 480);
    auto bars = Bars(60.0f, 4.0f);
    std::int32_t mode = 2;
    Send("iMsgCinemaBarsExtend", &mode);
    // Twenty ticks are more than the 15 needed, so the retract starts from the full 60.
    for (int i = 0; i < 20; ++i) {
        SendGameEvent(HudRunTickEventId(), nullptr);
    }
    Send("iMsgCinemaBarsRetract");
    EXPECT_EQ(TicksToRest(*bars), 15);
    EXPECT_FALSE(bars->IsActive());
    EXPECT_FALSE(bars->IsVisible());
    EXPECT_EQ(events_.heard, std::vector<std::string>{"iMsgEndTransmission"});

    Send("iMsgCinemaBarsExtend", &mode);
    // One tick leaves the bars partly grown, so the zero height below must come from the disable
    // itself, with no further tick.
    SendGameEvent(HudRunTickEventId(), nullptr);
    Send("iMsgCinemaBarsDisable");
    EXPECT_FALSE(bars->IsActive());
    EXPECT_EQ(bars->CurrentHeight(), 0.0f);
}

// Maximum 0 gave a NaN alpha; speed 0 never arrived, and a retract at 0 / 0
// never stopped (so the HUD never came back).
TEST_F(HudCinemaTest, ZeroMaximumAndZeroSpeedArriveAtOnce) {
    Screen(640, 480);
    const struct {
        float maximum;
        float speed;
    } cases[] = {{0.0f, 4.0f}, {60.0f, 0.0f}, {0.0f, 0.0f}};
    for (const auto &c : cases) {
        auto bars = Bars(c.maximum, c.speed);
        std::int32_t mode = 2;
        Send("iMsgCinemaBarsExtend", &mode);
        SendGameEvent(HudRunTickEventId(), nullptr);
        EXPECT_EQ(bars->CurrentHeight(), c.maximum);
        EXPECT_FALSE(std::isnan(bars->Vertices()[0].x));
        // The top byte is the alpha: opaque at the full height of 60, and 0 when the maximum is 0.
        EXPECT_EQ(bars->Vertices()[1].colour >> 24, c.maximum > 0.0f ? 255u : 0u);
        Send("iMsgCinemaBarsRetract");
        SendGameEvent(HudRunTickEventId(), nullptr);
        EXPECT_FALSE(bars->IsActive()) << c.maximum << " " << c.speed;
    }
}

TEST_F(HudCinemaTest, GpsLinesStayInsideTheirBuffer) {
    const std::int32_t saved = GameOptions.showGps;
    GameOptions.showGps = 1;
    // In fixed notation 1.0e30 has 31 digits before the point, far more than an ordinary
    // coordinate.
    PublishHeroPosition({1.0e30f, -2.5f, 10.0f});
    fwtest::PacketBuilder b;
    const auto bytes = b.Class("Hud").End().Bytes();
    std::unique_ptr<HudGPS> gps(
        static_cast<HudGPS *>(CEntityFactory::Create("HudGPS", CCommandPacket(bytes.data(), bytes.size()))));
    ASSERT_NE(gps, nullptr);
    gps->Render(nullptr);
    EXPECT_LT(std::strlen(gps->Text()), 80u);
    EXPECT_EQ(std::string(gps->Text()).substr(0, 4), "GPS ");
    // The hero position outlives the test, so it is put back to the origin for whatever runs next.
    PublishHeroPosition({0.0f, 0.0f, 0.0f});
    GameOptions.showGps = saved;
}

} // namespace
