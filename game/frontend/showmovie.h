// "ShowMovie": a level's full-screen movie, played through the movie player.
// Playback begins on the third tick or on a chosen game event; a fresh press
// can skip it; holding keeps the screen black and, left idle for half a
// minute, goes back to the shell. Once the movie is done the level manager
// is asked for the following level (or the shell).
#ifndef SHOWMOVIE_H
#define SHOWMOVIE_H

#include <cstdint>

#include "commandhandler.h"
#include "eventhandler.h"
#include "gameeventlistener.h"
#include "messageref.h"
#include "movieplayer.h"
#include "padinput.h"

struct RzCamera;
struct IDirect3DDevice9;

// The commands of the "ShowMovie" section.
enum ShowMovieCommand : std::uint32_t {
    SHOW_MOVIE_FILE = 0,         // text: the movie, '#' for none
    SHOW_MOVIE_ENABLED = 1,      // int: non-zero also asks for the start
    SHOW_MOVIE_LOOP = 2,         // int
    SHOW_MOVIE_SKIPPABLE = 3,    // int
    SHOW_MOVIE_HOLD = 4,         // int: keep a black screen, and return to the shell when idle
    SHOW_MOVIE_TO_SHELL = 5,     // int: after the movie, the shell rather than the next level
    SHOW_MOVIE_START_EVENT = 6,  // text: the game event that starts the movie, '#' keeps it
    SHOW_MOVIE_SPARE = 7,        // int, kept only
};

// What ends the movie.
enum ShowMovieEnd : std::int32_t {
    SHOW_MOVIE_END_NONE = 0,
    SHOW_MOVIE_END_OVER = 1,   // over or skipped
    SHOW_MOVIE_END_IDLE = 20,  // 30 seconds without input while holding
};

#define SHOW_MOVIE_NAME_SIZE 80
#define SHOW_MOVIE_SKIP_BUTTONS 0xC1u
#define SHOW_MOVIE_WAIT_FRAMES 60
#define SHOW_MOVIE_IDLE_SECONDS 30.0f

class ShowMovie : public CCommandHandler, public CEventHandler, public CGameEventListener {
public:
    // Subscribes "RunTick" and "PausedTick", links "render" and resets the
    // count of frames rendered without a movie.
    explicit ShowMovie(const CCommandPacket &packet);
    ~ShowMovie() override;

    void ApplyCommands(const CCommandPacket &packet) override;
    // "render": draws with the camera it carries.
    void OnMessage(const CMessage *message) override;
    void OnGameEvent(const std::uint32_t *eventId, void *data) override;

    // Clears the camera to black and draws the movie's frame. Answers 0
    // while no movie plays, else 1 (also for a disabled entity).
    std::int32_t Render(RzCamera *camera);
    // Opens the movie on the engine's device.
    void Start();

    std::int32_t EndRequest() const { return endRequest_; }
    float IdleTime() const { return idleTime_; }
    const MoviePlayer &Player() const { return player_; }

private:
    void Tick();
    void Unsubscribe();
    void ClosePlayer();

    char fileName_[SHOW_MOVIE_NAME_SIZE] = {};
    std::int32_t enabled_ = 0;
    std::int32_t loop_ = 0;
    std::int32_t skippable_ = 0;
    std::int32_t hold_ = 0;
    std::int32_t toShell_ = 0;
    std::int32_t spare_ = 0;
    CMessageRef padRef_;
    PadRecord pad_ = {};
    std::uint32_t startEventId_ = 0;
    std::uint32_t runTickId_ = 0;
    std::uint32_t pausedTickId_ = 0;
    CMessageRef renderRef_;
    std::int32_t startPending_ = 0;
    std::int32_t frameCounter_ = 0;
    std::int32_t endRequest_ = SHOW_MOVIE_END_NONE;
    float idleTime_ = 0.0f;
    MoviePlayer player_;
    std::int32_t opened_ = 0;  // Start ran and the player is not closed yet
};

// Frames rendered without a playing movie, counted since the last ShowMovie
// was built.
extern std::int32_t MovieWaitFrames;
// Where ShowMovie takes the device it hands the player: the engine's, set
// with the movie platform on Windows; null (no device: no movie plays) until
// then. Tests replace it.
extern IDirect3DDevice9 *(*ShowMovieDevice)();

// Asks the level manager for the shell (toShell) or the level after the
// current one; nothing past the last level. True for a gameplay level.
bool LevelAdvance(std::int32_t toShell);

CCommandHandler *ShowMovieCreate(const CCommandPacket &packet);

#endif
