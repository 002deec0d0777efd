// Writer of level streams: engine chunks with the framework's chunks for
// embedded resources, entities created from command packets and the start
// of the system.
#ifndef LEVELWRITER_H
#define LEVELWRITER_H

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace sample {

using Bytes = std::vector<std::uint8_t>;

// A command packet, entry by entry.
class PacketWriter {
public:
    PacketWriter &Class(const std::string &name);
    PacketWriter &Id(std::int32_t id);
    PacketWriter &Int(std::uint32_t command, std::int32_t value);
    PacketWriter &Float(std::uint32_t command, float value);
    PacketWriter &Text(std::uint32_t command, const std::string &text);
    PacketWriter &Raw(std::uint32_t command, const Bytes &data);
    // The packet with its terminating entry.
    Bytes Finish() const;

private:
    Bytes bytes_;
};

class LevelWriter {
public:
    // A chunk (12-byte header stamped with the engine's version) and its payload.
    LevelWriter &Chunk(std::uint32_t id, const Bytes &payload);
    // Resource embedded in the stream: name, id, type and its bytes.
    LevelWriter &Embedded(const std::string &name, const std::string &id, const std::string &type, const Bytes &data);
    // Resource read from a file (0x715): id (also its name), type, the file
    // `folder` + `file` and `folder`, where its textures are searched.
    LevelWriter &FromFile(const std::string &id, const std::string &type, const std::string &folder,
                          const std::string &file);
    LevelWriter &CreateEntity(const Bytes &packet);
    LevelWriter &StartSystem();
    const Bytes &Get() const { return bytes_; }
    // Writes the stream to the file (folders made as needed); false on failure.
    bool Save(const std::string &path) const;

private:
    Bytes bytes_;
};

// The values as little-endian floats, one after the other.
Bytes Floats(std::initializer_list<float> values);
// The 64-byte matrix of "CSystemCommands" command 1: the rows right, up, at
// and position, each three little-endian floats and a zero word.
Bytes PlacementRows(const float (&rows)[4][3]);
// A "boxTrigger" (entity `id`, switched on) whose box is the hidden crate
// "desert-crate" scaled to the half sizes around the centre; it sends
// `enter` when the hero walks in and `leave` (none when null) when it walks
// out.
Bytes HiddenBoxTrigger(std::int32_t id, const float (&centre)[3], const float (&half)[3], const char *enter,
                       const char *leave = nullptr);
// Axes scaled by `scale` at x, y, z.
Bytes Placement(float x, float y, float z, float scale = 1.0f);
Bytes Placement(const float (&position)[3], float scale = 1.0f);
// Turned by `turn` radians about y (right = (cos, 0, −sin)) at x, y, z, the
// axes scaled by `scale`.
Bytes TurnedPlacement(float x, float y, float z, float turn, float scale = 1.0f);

} // namespace sample

#endif
