/*
 * Serialises a level into one growing byte vector. Entities start as packets: PacketWriter appends
 * size-prefixed entries in call order, and Finish returns them with a closing zero word. That
 * result becomes the payload of LevelWriter::CreateEntity, which, like the resource and start
 * methods, passes through Chunk for its header. The placement helpers produce the 64 matrix bytes
 * that go into a packet through Raw, and Save writes whatever has been gathered so far.
 */
#include "levelwriter.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "fxrawchunk.h"
#include "plcore/bastream.h"

namespace sample {

using rzfix::PutLE32;

namespace {
Bytes Entry(std::uint32_t word, const void *data, std::size_t size) {
    Bytes e;
    // The size counts itself and the command word, so a 4-byte value gives 12. No entry can be
    // smaller than 8, which keeps the zero word of Finish unmistakable as the end.
    PutLE32(e, static_cast<std::uint32_t>(size + 8));
    PutLE32(e, word);
    const std::uint8_t *p = static_cast<const std::uint8_t *>(data);
    e.insert(e.end(), p, p + size);
    return e;
}
} // namespace

PacketWriter &PacketWriter::Class(const std::string &name) { return Text(0x80000000u, name); }

PacketWriter &PacketWriter::Id(std::int32_t id) { return Int(0x40000000u, id); }

PacketWriter &PacketWriter::Int(std::uint32_t command, std::int32_t value) {
    Bytes data;
    PutLE32(data, static_cast<std::uint32_t>(value));
    return Raw(command, data);
}

PacketWriter &PacketWriter::Float(std::uint32_t command, float value) {
    std::uint32_t bits;
    // Copies the bit pattern instead of converting the number: 1.0f travels as 0x3F800000, not as
    // the integer 1.
    std::memcpy(&bits, &value, sizeof bits);
    return Int(command, static_cast<std::int32_t>(bits));
}

PacketWriter &PacketWriter::Text(std::uint32_t command, const std::string &text) {
    Bytes data(text.begin(), text.end());
    data.push_back(0);
    return Raw(command, data);
}

PacketWriter &PacketWriter::Raw(std::uint32_t command, const Bytes &data) {
    const Bytes e = Entry(command, data.data(), data.size());
    bytes_.insert(bytes_.end(), e.begin(), e.end());
    return *this;
}

Bytes PacketWriter::Finish() const {
    // Works on a copy, so the writer stays unterminated and can take more entries afterwards.
    Bytes b = bytes_;
    PutLE32(b, 0);
    return b;
}

LevelWriter &LevelWriter::Chunk(std::uint32_t id, const Bytes &payload) {
    rzfix::PutChunkHeader(bytes_, id, static_cast<std::uint32_t>(payload.size()));
    bytes_.insert(bytes_.end(), payload.begin(), payload.end());
    return *this;
}

LevelWriter &LevelWriter::Embedded(const std::string &name, const std::string &id, const std::string &type,
                                   const Bytes &data) {
    Bytes block;
    for (const std::string &s : {name, id, type, std::string(), std::string()}) {
        block.insert(block.end(), s.begin(), s.end());
        block.push_back(0);
    }
    Bytes payload;
    // The block length includes the NULs: one-letter name, id and type give 2 + 2 + 2 + 1 + 1 = 8.
    PutLE32(payload, static_cast<std::uint32_t>(block.size()));
    payload.insert(payload.end(), block.begin(), block.end());
    PutLE32(payload, static_cast<std::uint32_t>(data.size()));
    payload.insert(payload.end(), data.begin(), data.end());
    return Chunk(0x716, payload);
}

LevelWriter &LevelWriter::FromFile(const std::string &id, const std::string &type, const std::string &folder,
                                   const std::string &file) {
    Bytes payload;
    // Folder and file are joined without a separator, so the folder must bring its own trailing
    // slash.
    for (const std::string &s : {id, id, type, folder + file, folder}) {
        payload.insert(payload.end(), s.begin(), s.end());
        payload.push_back(0);
    }
    return Chunk(0x715, payload);
}

LevelWriter &LevelWriter::CreateEntity(const Bytes &packet) { return Chunk(0x704, packet); }

LevelWriter &LevelWriter::StartSystem() {
    const std::string text = "StartSystem";
    Bytes payload(text.begin(), text.end());
    payload.push_back(0);
    return Chunk(0x719, payload);
}

bool LevelWriter::Save(const std::string &path) const {
    std::error_code error;
    const std::filesystem::path file(path);
    // A bare file name has no parent to create. An error while creating folders is not reported
    // here; it surfaces when fopen fails.
    if (file.has_parent_path()) {
        std::filesystem::create_directories(file.parent_path(), error);
    }
    std::FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) {
        return false;
    }
    const bool ok = std::fwrite(bytes_.data(), 1, bytes_.size(), f) == bytes_.size();
    // fclose comes first so that the file is closed even after a short write; its result counts
    // because buffered bytes may only reach the disk now.
    return std::fclose(f) == 0 && ok;
}

Bytes Floats(std::initializer_list<float> values) {
    Bytes bytes(4 * values.size(), 0);
    std::size_t at = 0;
    for (float v : values) {
        RzStoreLEReal(&bytes[at], v);
        at += 4;
    }
    return bytes;
}

Bytes PlacementRows(const float (&rows)[4][3]) {
    Bytes m(64, 0);
    for (int r = 0; r < 4; ++r) {
        for (int k = 0; k < 3; ++k) {
            // Each row takes 16 bytes, so position x lands at byte 48. Bytes 12, 28, 44 and 60 of
            // each row's fourth word keep their initial zeros.
            RzStoreLEReal(&m[static_cast<std::size_t>(16 * r + 4 * k)], rows[r][k]);
        }
    }
    return m;
}

Bytes HiddenBoxTrigger(std::int32_t id, const float (&centre)[3], const float (&half)[3], const char *enter,
                       const char *leave) {
    // A crate's frame of scale 1 gives a box 50 units either side.
    const float rows[4][3] = {{half[0] / 50.0f, 0, 0}, {0, half[1] / 50.0f, 0}, {0, 0, half[2] / 50.0f},
                              {centre[0], centre[1], centre[2]}};
    PacketWriter packet;
    packet.Class("boxTrigger")
        .Id(id)
        .Class("CSystemCommands")
        .Text(0, "desert-crate")
        .Raw(1, PlacementRows(rows))
        .Int(4, 1)  // hidden
        .Class("boxTrigger")
        .Text(0, enter);
    // Text takes a std::string, which must not be built from a null pointer; hence this test, and
    // hence `enter` must not be null.
    if (leave) {
        packet.Text(1, leave);
    }
    return packet.Int(2, 1).Finish();
}

Bytes Placement(float x, float y, float z, float scale) {
    const float rows[4][3] = {{scale, 0, 0}, {0, scale, 0}, {0, 0, scale}, {x, y, z}};
    return PlacementRows(rows);
}

Bytes Placement(const float (&position)[3], float scale) {
    return Placement(position[0], position[1], position[2], scale);
}

Bytes TurnedPlacement(float x, float y, float z, float turn, float scale) {
    // Folding the scale into both terms keeps the turned axes at length `scale`. A quarter turn at
    // scale 1 gives right (0, 0, −1) and at (1, 0, 0).
    const float c = std::cos(turn) * scale, s = std::sin(turn) * scale;
    const float rows[4][3] = {{c, 0, -s}, {0, scale, 0}, {s, 0, c}, {x, y, z}};
    return PlacementRows(rows);
}

} // namespace sample
