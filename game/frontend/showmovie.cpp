/*
 * Plays a movie from inside a level: commands configure it, the tick events start and end it, and
 * the "render" message draws it. Work is handed over through flags. A command or the start event
 * sets startPending_ and Tick opens the player; Tick or Render sets endRequest_, and a later Tick
 * closes the player and either changes level or returns to the menu. The pad state and
 * MovieWaitFrames are shared by all instances.
 */
#include "showmovie.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "bacamera.h"
#include "commandpacket.h"
#include "commandpacketreader.h"
#include "entityclassregistration.h"
#include "frameloop.h"
#include "fwlog.h"
#include "gameevents.h"
#include "hudmenu.h"
#include "levelmanager.h"
#include "memcard.h"
#include "optionsfile.h"

std::int32_t MovieWaitFrames = 0;

// Supplies the device the player opens with; while this is null, Start passes a null device.
IDirect3DDevice9 *(*ShowMovieDevice)() = nullptr;

namespace {

const CEntityClassRegistration showMovieRegistration("ShowMovie", ShowMovieCreate);

// Pad buttons of the previous tick and this tick's presses, shared by every
// ShowMovie.
struct ShowMoviePad {
    std::uint16_t previous;
    std::uint16_t presses;
};
// Outlives the entities, so a button still held when one movie ends is not a new press for the
// next.
ShowMoviePad showMoviePad = {0, 0};

bool Is(const CMessage *message, const CMessageRef &ref) {
    return ref.IsRegistered() && message->entry == ref.GetEntry();
}

} // namespace

bool LevelAdvance(std::int32_t toShell) {
    CLevelManager *manager = GetLevelManager();
    if (!manager) {
        return false;
    }
    // A nonzero toShell picks the shell from any level; otherwise level 7, say, leads to 8.
    const std::int32_t next = toShell ? LEVEL_SHELL : manager->CurrentLevel() + 1;
    // The demo's end is the last level: there is none after it to ask for.
    if (next >= LEVEL_COUNT) {
        LogPrintf(LOG_WARNING, "ShowMovie: no level after %d to go on to", manager->CurrentLevel());
        return false;
    }
    return manager->RequestLevel(next);
}

CCommandHandler *ShowMovieCreate(const CCommandPacket &packet) { return new (std::nothrow) ShowMovie(packet); }

// The packet is not read here; settings arrive through ApplyCommands. The shared wait count
// restarts so that this movie gets its full waiting time.
ShowMovie::ShowMovie(const CCommandPacket &) {
    padRef_.Register("iMsgPadRawData", nullptr);
    MovieWaitFrames = 0;
    SubscribeGameEventByName(this, &runTickId_, "RunTick");
    SubscribeGameEventByName(this, &pausedTickId_, "PausedTick");
    RelinkByName(renderRef_, "render", "RzCamera*");
}

// renderRef_ was linked and must be unlinked before it is unregistered; padRef_ was only
// registered, for broadcasting.
ShowMovie::~ShowMovie() {
    ClosePlayer();
    Unsubscribe();
    UnsubscribeGameEvent(this, &startEventId_);
    Unlink(renderRef_);
    renderRef_.Unregister();
    padRef_.Unregister();
}

void ShowMovie::Unsubscribe() {
    UnsubscribeGameEvent(this, &runTickId_);
    UnsubscribeGameEvent(this, &pausedTickId_);
}

void ShowMovie::ApplyCommands(const CCommandPacket &packet) {
    for (CCommandPacketReader r(packet, "ShowMovie"); !r.AtEnd(); r.Next()) {
        const CCommandEntry &e = r.GetEntry();
        std::int32_t value = 0;
        const char *text = nullptr;
        switch (e.GetCommand()) {
        case SHOW_MOVIE_FILE:
            if ((text = e.GetString()) != nullptr) {
                // A name starting with '#' counts as no name: it empties fileName_, and Tick then
                // starts nothing.
                std::snprintf(fileName_, sizeof fileName_, "%.79s", text[0] == '#' ? "" : text);
            }
            break;
        case SHOW_MOVIE_ENABLED:
            if (e.GetInt32(&value)) {
                enabled_ = value;
                // Zero only stops the drawing in Render; it neither closes the player nor
                // withdraws a pending start.
                if (value) {
                    startPending_ = 1;
                }
            }
            break;
        case SHOW_MOVIE_LOOP: e.GetInt32(&loop_); break;
        case SHOW_MOVIE_SKIPPABLE: e.GetInt32(&skippable_); break;
        case SHOW_MOVIE_HOLD: e.GetInt32(&hold_); break;
        case SHOW_MOVIE_TO_SHELL: e.GetInt32(&toShell_); break;
        case SHOW_MOVIE_START_EVENT:
            if ((text = e.GetString()) != nullptr && text[0] != '#') {
                ResubscribeGameEventByName(this, &startEventId_, text);
            }
            break;
        case SHOW_MOVIE_SPARE: e.GetInt32(&spare_); break;
        default: break;
        }
    }
}

void ShowMovie::OnMessage(const CMessage *message) {
    if (Is(message, renderRef_)) {
        Render(static_cast<RzCamera *>(message->data));
    }
}

void ShowMovie::OnGameEvent(const std::uint32_t *eventId, void *) {
    // The test against 0 keeps an unset start event from matching an event whose id is 0.
    if (startEventId_ != 0 && *eventId == startEventId_) {
        startPending_ = 1;
        return;
    }
    if (*eventId == runTickId_ || *eventId == pausedTickId_) {
        Tick();
    }
}

void ShowMovie::Tick() {
    // Requests from Render or the previous tick are carried out here, so Render never closes the
    // player in the middle of drawing.
    if (endRequest_ != SHOW_MOVIE_END_NONE) {
        ClosePlayer();
        if (endRequest_ == SHOW_MOVIE_END_IDLE) {
            MenuGoToLevelSlot(2);
            idleTime_ = 0.0f;
            ResetControllerPad();
            Unsubscribe();
        } else {
            LevelAdvance(toShell_);
            Unsubscribe();
            return;
        }
    }
    // Cleared before the broadcast, so that without an answer no button counts as pressed.
    pad_.owner[0] = 0;
    pad_.owner[1] = 0;
    pad_.buttons = 0;
    // The first two ticks only count, so a movie opens on the third at the earliest; startPending_
    // stays set meanwhile, as it does while the name is empty.
    if (frameCounter_ < 2) {
        ++frameCounter_;
    } else if (startPending_ && fileName_[0] != '\0') {
        startPending_ = 0;
        // A start asked for during playback is dropped, since the pending flag is already cleared.
        if (!player_.playing) {
            Start();
        }
    }
    BroadcastMessage(padRef_, &pad_);
    // Keeps only buttons that were up on the previous tick: previous 0x0010 and buttons 0x0030
    // give presses 0x0020.
    showMoviePad.presses = static_cast<std::uint16_t>(pad_.buttons & ~showMoviePad.previous);
    showMoviePad.previous = pad_.buttons;
    if ((showMoviePad.presses & SHOW_MOVIE_SKIP_BUTTONS) && player_.playing && skippable_) {
        endRequest_ = SHOW_MOVIE_END_OVER;
    }
    if (!hold_ || endRequest_ != SHOW_MOVIE_END_NONE) {
        return;
    }
    pad_.buttons = 0;
    // The idle check asks for the pad a second time and looks at held buttons, not just new
    // presses; the owner fields keep what the first round left in them.
    BroadcastMessage(padRef_, &pad_);
    if (pad_.buttons != 0 || MemCardIsActive() || MovieIdleReturnAllowed == 0) {
        idleTime_ = 0.0f;
        return;
    }
    // Counts seconds without a break: a held button, an active memory card or a zero
    // MovieIdleReturnAllowed sets the time back to zero above.
    idleTime_ += FrameTime;
    if (idleTime_ > SHOW_MOVIE_IDLE_SECONDS) {
        endRequest_ = SHOW_MOVIE_END_IDLE;
    }
}

// Gives 1 when disabled or after the drawing step, and 0 while waiting or once the movie has
// stopped; OnMessage ignores the result.
std::int32_t ShowMovie::Render(RzCamera *camera) {
    if (!enabled_) {
        return 1;
    }
    if (camera) {
        const RzRGBA black = {0, 0, 0, 255};
        // Cleared before the player is looked at, so the screen is black while a movie is awaited.
        RzCameraClearBuffers(camera, &black,
                             RZ_CAMERA_CLEAR_IMAGE | RZ_CAMERA_CLEAR_DEPTH | RZ_CAMERA_CLEAR_STENCIL);
    }
    if (!player_.playing) {
        if (hold_) {
            return 0;
        }
        // With a limit of N, the call that finds the count at N + 1 gives up. Clearing enabled_
        // then stops further clearing and counting. A movie with hold_ set returned above and
        // waits without limit.
        if (MovieWaitFrames > SHOW_MOVIE_WAIT_FRAMES) {
            endRequest_ = SHOW_MOVIE_END_OVER;
            enabled_ = 0;
        }
        ++MovieWaitFrames;
        return 0;
    }
    if (hold_ && WindowReactivated()) {
        MovieRestart();
    }
    // Only MovieRestart lies between this and the check above, so this catches a restart that
    // leaves the player stopped.
    if (!player_.playing) {
        endRequest_ = SHOW_MOVIE_END_OVER;
        return 0;
    }
    if (camera && RzCameraStartRender(camera)) {
        // A movie that cannot go on without having ended (its file does not
        // open) stops playing here: otherwise the screen would stay black
        // for ever instead of counting the frames towards giving up.
        if (!player_.Update(GameOptionsMusicVolume())) {
            if (player_.playing) {
                player_.playing = 0;
            } else {
                endRequest_ = SHOW_MOVIE_END_OVER;  // the movie ended by itself
            }
        }
        // Pairs with RzCameraStartRender, whatever Update answered.
        RzCameraFinishRender(camera);
    }
    return 1;
}

void ShowMovie::Start() {
    // opened_ records that Open was called, whatever came of it, so ClosePlayer follows it with
    // exactly one Close.
    player_.Open(fileName_, ShowMovieDevice ? ShowMovieDevice() : nullptr, loop_);
    opened_ = 1;
}

// Only a player this entity opened is closed: closing resumes the sound
// layer, which a movie that never started had not suspended.
void ShowMovie::ClosePlayer() {
    if (opened_) {
        player_.Close();
        opened_ = 0;
    }
}
