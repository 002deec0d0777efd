// The sample data the generator writes (see samplecontent.h).
#include "samplecontent.h"

#include <filesystem>
#include <fstream>
#include <string>

#include "fxworld.h"
#include "levelwriter.h"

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

namespace sample {

bool WriteSampleData(const std::string &folder) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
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
    return ok;
}

} // namespace sample
