#include "rzastreamheader.h"

#include <cstring>

#include "rzamemory.h"
#include "rzanumber.h"
#include "rzaruntime.h"

namespace {

RzUInt32 Le32(const RzUInt8 *p) {
    return static_cast<RzUInt32>(p[0]) | static_cast<RzUInt32>(p[1]) << 8 | static_cast<RzUInt32>(p[2]) << 16 |
           static_cast<RzUInt32>(p[3]) << 24;
}
RzUInt16 Le16(const RzUInt8 *p) { return static_cast<RzUInt16>(p[0] | p[1] << 8); }

// Reads the header's bytes front to back; any read past the end marks the
// cursor failed and yields zeros.
struct Cursor {
    const RzUInt8 *bytes;
    RzUInt32 size;
    RzUInt32 at;
    bool failed;

    const RzUInt8 *Take(RzUInt64 n) {
        if (failed || n > size - at) {
            failed = true;
            return nullptr;
        }
        const RzUInt8 *p = bytes + at;
        at += static_cast<RzUInt32>(n);
        return p;
    }
    RzUInt32 Word() {
        const RzUInt8 *p = Take(4);
        return p != nullptr ? Le32(p) : 0u;
    }
    void Guid(RzaGuid *out) {
        const RzUInt8 *p = Take(16);
        if (p == nullptr || out == nullptr) return;
        out->data1 = Le32(p);
        out->data2 = Le16(p + 4);
        out->data3 = Le16(p + 6);
        std::memcpy(out->data4, p + 8, 8);
    }
    // A name NUL-terminated inside a field of (length + unit) rounded down
    // to the unit; its length in *length.
    const RzChar *Name(RzUInt32 unit, RzUInt32 *length) {
        if (failed) return nullptr;
        const void *nul = std::memchr(bytes + at, 0, size - at);
        if (nul == nullptr) {
            failed = true;
            return nullptr;
        }
        const RzChar *name = reinterpret_cast<const RzChar *>(bytes + at);
        *length = static_cast<RzUInt32>(static_cast<const RzUInt8 *>(nul) - (bytes + at));
        const RzUInt64 field = (static_cast<RzUInt64>(*length) + unit) / unit * unit;
        return Take(field) != nullptr ? name : nullptr;
    }
};

// The block's parts, counted in the first walk and handed out in the second.
struct Layout {
    RzUInt32 segments = 0, subStreams = 0, markers = 0, lengthArrays = 0;
    RzUInt64 extraBytes = 0, nameBytes = 0;
    // Second walk only.
    RzaStreamHeader *header = nullptr;
    RzUInt32 *lengths = nullptr;
    RzaStreamMarker *markerRecords = nullptr;
    RzaSampleFormat *formats = nullptr;
    RzUInt8 *extras = nullptr;
    RzChar *names = nullptr;
};

const std::size_t kAlign = alignof(std::max_align_t);
std::size_t Rounded(std::size_t n) { return (n + kAlign - 1) / kAlign * kAlign; }

void ReadIdentityWords(Cursor &c, RzUInt32 *hasGuid, RzUInt32 *hasName, RzUInt32 *flags) {
    *hasGuid = c.Word();
    *hasName = c.Word();
    *flags = c.Word();
}

// A name of the file into the identity (second walk) or counted (first).
void ReadName(Cursor &c, RzUInt32 unit, Layout &l, RzaStreamIdentity *id) {
    RzUInt32 length = 0;
    const RzChar *name = c.Name(unit, &length);
    if (name == nullptr) return;
    if (l.names == nullptr) {
        l.nameBytes += length + 1u;
        return;
    }
    std::memcpy(l.names, name, length + 1u);
    id->name = l.names;
    l.names += length + 1u;
}

struct SegmentWords {
    RzUInt32 hasGuid, hasName, hasLengths, markerCount, hasMarkers;
};

// One walk over the bytes, in the order the file lays them out: the fixed
// part, the segment records with their length arrays, GUIDs and names, the
// markers, the sub-streams with their formats, GUIDs and names, and last
// the length check. fill is false for the counting walk, which writes
// nothing but the layout's counts. Each step is false when the bytes are
// not a sound header.
struct Walker {
    Cursor &c;
    Layout &l;
    const bool fill;
    const RzUInt32 unit = RzaStringUnit();
    RzaStreamHeader scratch = {};
    RzaStreamHeader *h;
    RzUInt32 segmentCount = 0, subStreamCount = 0;
    // Where the segment records, the length arrays and the sub-stream
    // records start: the counting walk keeps none of their words, so later
    // steps read them again from the bytes where they stand.
    RzUInt32 segmentsAt = 0, lengthsAt = 0;
    const RzUInt8 *records = nullptr;
    RzUInt32 markerCount = 0;

    Walker(Cursor &cursor, Layout &layout, bool filling)
        : c(cursor), l(layout), fill(filling), h(filling ? layout.header : &scratch) {}

    SegmentWords Words(RzUInt32 s) const {
        const RzUInt8 *p = c.bytes + segmentsAt + s * RZA_STREAM_SEGMENT_FILE_SIZE;
        return SegmentWords{Le32(p), Le32(p + 4), Le32(p + 12), Le32(p + 16), Le32(p + 20)};
    }
    const RzUInt8 *SubStreamRecord(RzUInt32 i) const { return records + i * RZA_STREAM_SUBSTREAM_FILE_SIZE; }

    // The fixed part and the stream's own GUID and name.
    bool Fixed() {
        RzUInt32 hasGuid, hasName;
        ReadIdentityWords(c, &hasGuid, &hasName, &h->id.flags);
        segmentCount = c.Word();
        c.Word();
        subStreamCount = c.Word();
        c.Word();
        c.Word();
        h->packetSize = c.Word();
        h->dataOffset = c.Word();
        c.Word();
        if (c.failed || segmentCount == 0 || subStreamCount == 0 || h->packetSize == 0) return false;
        h->id.hasGuid = hasGuid != 0;
        if (hasGuid != 0) c.Guid(fill ? &h->id.guid : nullptr);
        if (hasName != 0) ReadName(c, unit, l, &h->id);
        return !c.failed;
    }

    bool SegmentRecords() {
        // Records are checked against the bytes before anything is sized by
        // their counts.
        if (static_cast<RzUInt64>(segmentCount) * RZA_STREAM_SEGMENT_FILE_SIZE > c.size - c.at) return false;
        if (!fill) {
            l.segments = segmentCount;
            l.subStreams = subStreamCount;
        }
        segmentsAt = c.at;
        for (RzUInt32 s = 0; s < segmentCount; ++s) {
            const RzUInt8 *p = c.Take(RZA_STREAM_SEGMENT_FILE_SIZE);
            if (p == nullptr) return false;
            const SegmentWords w = Words(s);
            const RzUInt32 dataSize = Le32(p + 24), dataOffset = Le32(p + 28);
            if (dataSize % h->packetSize != 0 || static_cast<RzUInt64>(dataOffset) + dataSize > 0xFFFFFFFFull) {
                return false;
            }
            if (fill) {
                RzaStreamSegment &seg = h->segments[s];
                seg.id.hasGuid = w.hasGuid != 0;
                seg.id.flags = Le32(p + 8);
                seg.markerCount = w.hasMarkers != 0 ? w.markerCount : 0u;
                seg.dataSize = dataSize;
                seg.dataOffset = dataOffset;
            } else if (w.hasMarkers != 0) {
                l.markers += w.markerCount;  // checked against the bytes below
            }
        }
        return true;
    }

    // The length arrays (passed over here, checked once the sub-streams are
    // known), then the segments' GUIDs and names.
    bool SegmentArraysAndIdentities() {
        lengthsAt = c.at;
        for (RzUInt32 s = 0; s < segmentCount; ++s) {
            if (Words(s).hasLengths == 0) continue;
            c.Take(static_cast<RzUInt64>(subStreamCount) * 4u);
            if (!fill) ++l.lengthArrays;
        }
        if (c.failed) return false;
        for (RzUInt32 s = 0; s < segmentCount; ++s) {
            if (Words(s).hasGuid != 0) c.Guid(fill ? &h->segments[s].id.guid : nullptr);
        }
        for (RzUInt32 s = 0; s < segmentCount; ++s) {
            if (Words(s).hasName != 0) ReadName(c, unit, l, fill ? &h->segments[s].id : nullptr);
        }
        return !c.failed;
    }

    // Marker records, then their GUIDs, then their names.
    bool Markers() {
        for (RzUInt32 s = 0; s < segmentCount; ++s) {
            const SegmentWords w = Words(s);
            if (w.hasMarkers == 0 || w.markerCount == 0) continue;
            const RzUInt8 *p = c.Take(static_cast<RzUInt64>(w.markerCount) * RZA_STREAM_MARKER_FILE_SIZE);
            if (p == nullptr) return false;
            if (fill) {
                RzaStreamMarker *markers = l.markerRecords + markerCount;
                h->segments[s].markers = markers;
                for (RzUInt32 m = 0; m < w.markerCount; ++m, p += RZA_STREAM_MARKER_FILE_SIZE) {
                    markers[m].id.hasGuid = Le32(p) != 0;
                    markers[m].id.flags = Le32(p + 8);
                    markers[m].values[0] = Le32(p + 12);
                    markers[m].values[1] = Le32(p + 16);
                }
            }
            markerCount += w.markerCount;
        }
        // The counting walk finds the presence words in the records it just
        // passed.
        const RzUInt32 markersAt = c.at - markerCount * RZA_STREAM_MARKER_FILE_SIZE;
        for (int pass = 0; pass < 2; ++pass) {
            for (RzUInt32 m = 0; m < markerCount; ++m) {
                const RzUInt8 *p = c.bytes + markersAt + m * RZA_STREAM_MARKER_FILE_SIZE;
                if (Le32(p + 4 * pass) == 0) continue;
                RzaStreamMarker *marker = fill ? &l.markerRecords[m] : nullptr;
                if (pass == 0) {
                    c.Guid(marker != nullptr ? &marker->id.guid : nullptr);
                } else {
                    ReadName(c, unit, l, marker != nullptr ? &marker->id : nullptr);
                }
            }
        }
        if (fill) l.markerRecords += markerCount;
        return true;
    }

    // One sub-stream's record (at p) and its format, which follows in the
    // bytes.
    bool SubStream(RzUInt32 i, const RzUInt8 *p) {
        if (Le32(p + 20) == 0) return false;  // every use of a sub-stream needs its format
        RzaSampleFormat format;
        const RzUInt32 left = c.size - c.at;
        if (RzaSampleFormatSerialise(&format, const_cast<RzUInt8 *>(c.bytes + c.at), left, 0, 0) == nullptr) {
            return false;
        }
        const RzUInt64 used = (static_cast<RzUInt64>(RzaSampleFormatStreamSize(&format)) + unit - 1) / unit * unit;
        if (c.Take(used) == nullptr) return false;
        RzaSubStream scratchSub = {};
        RzaSubStream &sub = fill ? h->subStreams[i] : scratchSub;
        sub.id.hasGuid = Le32(p) != 0;
        sub.id.flags = Le32(p + 8);
        sub.samplesPerBlock = Le32(p + 12);
        sub.interleaveWidth = Le16(p + 24);
        sub.blockSize = Le16(p + 26);
        sub.interleaveUnits = Le16(p + 28);
        sub.bytesPerPacket = Le32(p + 32);
        sub.sliceOffset = Le32(p + 36);
        // The decoder of stereo IMA ADPCM works in 36-byte blocks of 64
        // samples, 4 bytes of a channel at a time.
        if (i == 0 && format.channels == 2 &&
            (RzaSampleFormatIs(&format, &rzaDATATYPE_IMAADPCM) || RzaSampleFormatIs(&format, &rzaDATATYPE_IMAADPCM2))) {
            sub.samplesPerBlock = 64;
            sub.blockSize = 36;
            sub.interleaveWidth = 4;
        }
        if (!fill) {
            l.extraBytes += format.extraSize;
        } else {
            sub.format = &l.formats[i];
            *sub.format = format;
            if (format.extra != nullptr) {
                std::memcpy(l.extras, format.extra, format.extraSize);
                sub.format->extra = l.extras;
                l.extras += format.extraSize;
            }
        }
        // Fit the slice in the packet, and a block of every channel in the
        // slice: each divides by these sizes.
        const RzUInt32 channels = (format.flags & RZA_FORMAT_PER_CHANNEL) != 0 ? 1u : format.channels;
        if (sub.blockSize == 0 || sub.interleaveWidth == 0 ||
            static_cast<RzUInt64>(sub.sliceOffset) + sub.bytesPerPacket > h->packetSize ||
            sub.bytesPerPacket < static_cast<RzUInt32>(sub.blockSize) * channels) {
            return false;
        }
        // The channels' whole blocks, in whole interleave units, must fit in
        // the slice: each channel's bytes are found unit by unit.
        const RzUInt64 perChannel =
            static_cast<RzUInt64>(sub.bytesPerPacket / (channels * sub.blockSize)) * sub.blockSize;
        const RzUInt64 units = (perChannel + sub.interleaveWidth - 1) / sub.interleaveWidth;
        return !(channels > 1 && units * sub.interleaveWidth * channels > sub.bytesPerPacket);
    }

    // Sub-stream records with their formats, then their GUIDs, then their
    // names.
    bool SubStreams() {
        records = c.Take(static_cast<RzUInt64>(subStreamCount) * RZA_STREAM_SUBSTREAM_FILE_SIZE);
        if (records == nullptr) return false;
        for (RzUInt32 i = 0; i < subStreamCount; ++i) {
            if (!SubStream(i, SubStreamRecord(i))) return false;
        }
        for (RzUInt32 i = 0; i < subStreamCount; ++i) {
            if (Le32(SubStreamRecord(i)) != 0) c.Guid(fill ? &h->subStreams[i].id.guid : nullptr);
        }
        for (RzUInt32 i = 0; i < subStreamCount; ++i) {
            if (Le32(SubStreamRecord(i) + 4) != 0) ReadName(c, unit, l, fill ? &h->subStreams[i].id : nullptr);
        }
        return !c.failed;
    }

    // A length longer than its segment's slices would read past them; a
    // segment without lengths gives each sub-stream all its slices.
    bool Lengths() {
        const RzUInt8 *lengthArray = c.bytes + lengthsAt;
        for (RzUInt32 s = 0; s < segmentCount; ++s) {
            const RzUInt8 *p = c.bytes + segmentsAt + s * RZA_STREAM_SEGMENT_FILE_SIZE;
            const RzUInt32 packets = Le32(p + 24) / h->packetSize;
            const bool has = Words(s).hasLengths != 0;
            for (RzUInt32 i = 0; i < subStreamCount; ++i) {
                const RzUInt64 most = static_cast<RzUInt64>(packets) * Le32(SubStreamRecord(i) + 32);
                const RzUInt64 length = has ? Le32(lengthArray + 4 * i) : most;
                if (length > most) return false;
                if (fill && has) l.lengths[i] = static_cast<RzUInt32>(length);
            }
            if (has) {
                if (fill) {
                    h->segments[s].subStreamLengths = l.lengths;
                    l.lengths += subStreamCount;
                }
                lengthArray += 4 * subStreamCount;
            }
        }
        return true;
    }
};

// One walk over the bytes; fill is false for the counting walk (nothing is
// written then). False when the bytes are not a sound header.
bool Walk(Cursor &c, Layout &l, bool fill) {
    Walker w(c, l, fill);
    return w.Fixed() && w.SegmentRecords() && w.SegmentArraysAndIdentities() && w.Markers() && w.SubStreams() &&
           w.Lengths();
}

}  // namespace

void *RzaStreamAllocDefault(std::size_t size, void *) { return RzaAlloc(size, RZ_MEMHINT(RZ_MEMHINT_DUR_OBJECT, 0x80E)); }

void RzaStreamFreeDefault(void *block, void *) {
    if (block != nullptr) RzEngineAllocatorTable()->free(block);
}

RzUInt32 RzaSubStreamChannels(const RzaSubStream *subStream) {
    const RzaSampleFormat *f = subStream->format;
    return (f->flags & RZA_FORMAT_PER_CHANNEL) != 0 ? 1u : f->channels;
}

RzUInt32 RzaStreamSegmentLength(const RzaStreamHeader *header, const RzaStreamSegment *segment, RzUInt32 subStream) {
    if (segment->subStreamLengths != nullptr) return segment->subStreamLengths[subStream];
    return RzaStreamSegmentPackets(header, segment) * header->subStreams[subStream].bytesPerPacket;
}

RzUInt32 RzaStreamSegmentPackets(const RzaStreamHeader *header, const RzaStreamSegment *segment) {
    return segment->dataSize / header->packetSize;
}

RzUInt32 RzaStreamFraction(RzUInt32 k, RzUInt32 length) {
    // Divided exactly, so that every k below length comes back whole; a
    // reciprocal multiply loses one for large k.
    return static_cast<RzUInt32>((static_cast<RzUInt64>(k) << 32) / length) + 1u;
}

RzUInt32 RzaStreamFractionBytes(RzUInt32 fraction, RzUInt32 length) {
    RzUInt32 high, low;
    RzaMul32x32(fraction, length, &high, &low);
    return high;
}

RzaStreamHeader *RzaStreamHeaderParse(const void *bytes, RzUInt32 size, RzaStreamAllocFunc alloc, void *user) {
    if (bytes == nullptr || alloc == nullptr) return nullptr;
    const RzUInt8 *b = static_cast<const RzUInt8 *>(bytes);
    Cursor counting = {b, size, 0, false};
    Layout l;
    if (!Walk(counting, l, false)) return nullptr;

    const std::size_t headerBytes = Rounded(sizeof(RzaStreamHeader));
    const std::size_t segmentBytes = Rounded(sizeof(RzaStreamSegment) * l.segments);
    const std::size_t lengthBytes = Rounded(sizeof(RzUInt32) * static_cast<std::size_t>(l.lengthArrays) * l.subStreams);
    const std::size_t markerBytes = Rounded(sizeof(RzaStreamMarker) * l.markers);
    const std::size_t subBytes = Rounded(sizeof(RzaSubStream) * l.subStreams);
    const std::size_t formatBytes = Rounded(sizeof(RzaSampleFormat) * l.subStreams);
    // Every count here was checked against the bytes it takes in the file,
    // so the block stays within a small multiple of the header's size.
    const std::size_t total = headerBytes + segmentBytes + lengthBytes + markerBytes + subBytes + formatBytes +
                              Rounded(static_cast<std::size_t>(l.extraBytes)) + static_cast<std::size_t>(l.nameBytes);
    RzUInt8 *block = static_cast<RzUInt8 *>(alloc(total, user));
    if (block == nullptr) return nullptr;
    std::memset(block, 0, total);
    RzUInt8 *at = block;
    l.header = reinterpret_cast<RzaStreamHeader *>(at);
    at += headerBytes;
    l.header->segments = reinterpret_cast<RzaStreamSegment *>(at);
    at += segmentBytes;
    l.lengths = reinterpret_cast<RzUInt32 *>(at);
    at += lengthBytes;
    l.markerRecords = reinterpret_cast<RzaStreamMarker *>(at);
    at += markerBytes;
    l.header->subStreams = reinterpret_cast<RzaSubStream *>(at);
    at += subBytes;
    l.formats = reinterpret_cast<RzaSampleFormat *>(at);
    at += formatBytes;
    l.extras = at;
    at += Rounded(static_cast<std::size_t>(l.extraBytes));
    l.names = reinterpret_cast<RzChar *>(at);
    l.header->segmentCount = l.segments;
    l.header->subStreamCount = l.subStreams;

    Cursor filling = {b, size, 0, false};
    Walk(filling, l, true);  // the same bytes walked again: it cannot fail now
    RzaStreamHeader *h = l.header;
    return h;
}
