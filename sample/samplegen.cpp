// Writes a folder of sample data for the game program: settings.cfg
// (640 × 480 windowed), the boot logo levels, the three permanent-data files
// (a text resource each), the shell level (boot points, an EventTester and the
// demo scene) and the game level (the scene: a world drawn by a CEntity and
// two colour lights).
//
// Usage: samplegen [output folder]   (default: the current folder)
#include <cstdio>
#include <fstream>
#include <string>

#include "fxworld.h"
#include "levelwriter.h"
#include "rztestsupport.h"

namespace {

using sample::Bytes;
using sample::LevelWriter;
using sample::PacketWriter;

Bytes TextBytes(const std::string &text) { return Bytes(text.begin(), text.end()); }

// The demo scene: a world resource shown by a "CEntity", an ambient and a
// point light.
void AddScene(LevelWriter &level, std::int32_t firstId) {
    rzfix::WorldFixture world;
    level.Embedded("desert", "desert-world", "rzID_WORLD", rzfix::WorldChunk(world));
    level.CreateEntity(PacketWriter()
                           .Class("CEntity")
                           .Id(firstId)
                           .Class("CSystemCommands")
                           .Text(0, "desert-world")
                           .Finish());
    level.CreateEntity(PacketWriter()
                           .Class("CFXColorLight")
                           .Id(firstId + 1)
                           .Class("CFXBaseLight")
                           .Int(0, 2)  // ambient
                           .Class("CFXColorLight")
                           .Int(0, static_cast<std::int32_t>(0xFF404060u))
                           .Finish());
    level.CreateEntity(PacketWriter()
                           .Class("CFXColorLight")
                           .Id(firstId + 2)
                           .Class("CFXBaseLight")
                           .Int(0, 3)  // point
                           .Float(2, 500.0f)
                           .Class("CFXColorLight")
                           .Int(0, static_cast<std::int32_t>(0xFFFFE0B0u))
                           .Finish());
}

bool WriteSettings(const std::string &folder) {
    std::ofstream out(folder + "/settings.cfg", std::ios::binary);
    out << "[display]\r\nwidth=640\r\nheight=480\r\nwindowed=1\r\n[language]\r\nlanguage=English\r\n";
    return static_cast<bool>(out);
}

} // namespace

int main(int argc, char **argv) {
    const std::string folder = argc > 1 ? argv[1] : ".";
    // The world writer uses the engine's own writers: an engine on the test
    // driver is enough for them.
    if (!rztest::StartEngine()) {
        std::fprintf(stderr, "samplegen: the engine did not start\n");
        return 1;
    }
    bool ok = WriteSettings(folder);
    const std::string levels = folder + "/LEVELS/";
    for (const char *name : {"LOGO", "LOGO1", "RZLOGO", "RZLOGO1"}) {
        ok = LevelWriter().Embedded(name, std::string(name) + "-text", "TEXT", TextBytes(name)).StartSystem().Save(
                 levels + name + ".dat") &&
             ok;
    }
    for (const char *name : {"PERMDATA.DAT", "PERMDAT2.DAT", "PERMDAT3.DAT"}) {
        ok = LevelWriter().Embedded(name, name, "rzID_TEXTFILE", TextBytes(name)).Save(levels + name) && ok;
    }
    LevelWriter shell;
    shell.Embedded("BOOTPOINTS", "shell-bootpoints", "TEXT",
                   TextBytes("start 1 0 0 0 1 0 0 0 1 0 0 0 x ShellBoot a b\n"));
    shell.CreateEntity(PacketWriter()
                           .Class("EventTester")
                           .Id(1)
                           .Class("EventTester")
                           .Text(0, "ShellStarted")
                           .Int(1, 1)
                           .Finish());
    AddScene(shell, 10);
    shell.StartSystem();
    ok = shell.Save(levels + "SHELL.dat") && ok;

    LevelWriter game;
    AddScene(game, 10);
    game.StartSystem();
    ok = game.Save(levels + "DESERT/DESERT2.dat") && ok;

    rztest::StopEngine();
    if (!ok) {
        std::fprintf(stderr, "samplegen: could not write into %s\n", folder.c_str());
        return 1;
    }
    return 0;
}
