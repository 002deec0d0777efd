// Waves (one sound held in memory: source and stored formats, the data
// handler that keeps its samples, an optional GUID and name, the output
// device object it was made for), wave dictionaries (named sets of waves,
// one of them current) and the reader of sound banks.
#ifndef RZAWAVE_H
#define RZAWAVE_H

#include "rzaformat.h"
#include "rzaptrlist.h"

struct RzByteStream;

struct RzaWave {
    RzaIdentifier id;
    RzaDataHandler *handler;
    RzaSampleFormat source;  // the format data is delivered in
    RzaSampleFormat stored;  // the format the handler keeps
    RzUIntPtr handlerWord;
    void *data;     // the handler's data (the memory handler's block)
    void *privateData;
    RzUInt32 flags;  // RZA_WAVE_*
    RzaObject *owner;
    RzUInt32 holders;  // dictionaries holding the wave
};
#define RZA_WAVE_FROM_FREELIST 0x1u
#define RZA_WAVE_POSITIONAL 0x2u
#define RZA_WAVE_CALLER_MEMORY 0x4u

struct RzaWaveDict {
    RzaIdentifier id;
    RzaPtrListNode waves;  // position 0 is the first wave added
    RzUInt8 flags;         // RZA_WAVEDICT_*
    RzListNode link;       // in the list of all dictionaries, newest first
    RzUInt32 count;
};
#define RZA_WAVEDICT_FROM_FREELIST 0x1u
#define RZA_WAVEDICT_CALLER_MEMORY 0x4u
#define RZA_WAVEDICT_BIG_ENDIAN 0x8u

extern const RzaGuid rzaWAVEDICT_DEFAULT;

// Modules 11 and 12 (paired crosswise in the module table).
RzBool RzaWaveDictModuleOpen(void);
void RzaWaveDictModuleClose(void);
RzBool RzaWaveModuleOpen(void);
void RzaWaveModuleClose(void);

// Decoded chunk header of a sound bank.
struct RzaChunkHeader {
    RzUInt32 type;
    RzUInt32 length;
    RzUInt32 version;
    RzUInt32 build;
};
// Reads 12 bytes {type, length, stamp} (never swapped) and decodes the stamp.
// The stream, or null on a short read.
RzByteStream *RzaChunkHeaderRead(RzByteStream *stream, RzaChunkHeader *header);
// Reads headers, skipping other chunks, up to one of the type, accepted only
// with a version from 0x34000 to 0x36003. Either out may be null.
RzBool RzaChunkFind(RzByteStream *stream, RzUInt32 type, RzUInt32 *length, RzUInt32 *version);

#define RZA_CHUNK_WAVEDICT 0x809u
#define RZA_CHUNK_WAVEDICT_HEADER 0x80Au
#define RZA_CHUNK_WAVE_LIST 0x80Cu
#define RZA_CHUNK_WAVE 0x802u
#define RZA_CHUNK_WAVE_HEADER 0x803u
#define RZA_CHUNK_WAVE_DATA 0x804u

// Wave-header flags of a sound bank.
#define RZA_WAVEHEADER_GUID 0x1u
#define RZA_WAVEHEADER_NAME 0x2u
#define RZA_WAVEHEADER_HANDLER 0x4u
#define RZA_WAVEHEADER_OWNER 0x8u

// A cleared dictionary at the front of the list (record null: from the
// free list); null without memory.
RzaWaveDict *RzaWaveDictCreate(RzaWaveDict *record);
// Releases each wave no other dictionary holds; the default dictionary
// becomes current when this one was.
void RzaWaveDictDestroy(RzaWaveDict *dictionary);
// Appends the wave unless it is in already; null without memory.
RzaWaveDict *RzaWaveDictAdd(RzaWaveDict *dictionary, RzaWave *wave);
RzBool RzaWaveDictContains(RzaWaveDict *dictionary, RzaWave *wave);
RzInt32 RzaWaveDictIndexOf(RzaWaveDict *dictionary, RzaWave *wave);
RzaWave *RzaWaveDictGetWave(RzaWaveDict *dictionary, RzInt32 index);
RzInt32 RzaWaveDictCount(const RzaWaveDict *dictionary);
// First wave named exactly name (case-sensitive), or null.
RzaWave *RzaWaveDictFind(RzaWaveDict *dictionary, const RzChar *name);
RzaWaveDict *RzaWaveDictGetCurrent(void);
// Returns the previous current dictionary.
RzaWaveDict *RzaWaveDictSetCurrent(RzaWaveDict *dictionary);
RzaWaveDict *RzaWaveDictDefault(void);

void RzaWaveRemoveFromAll(RzaWave *wave);
RzBool RzaWaveHandlerInUse(const RzaDataHandler *handler);

// A wave on the handler for the owner object, added to the current
// dictionary. stored may be null; record memory (null: a free-list record)
// stays the caller's. Null on failure.
RzaWave *RzaWaveCreate(RzaDataHandler *handler, RzaObject *owner, const RzaSampleFormat *source,
                       const RzaSampleFormat *stored, RzBool positional, void *record);
void RzaWaveRelease(RzaWave *wave);
// Stores length bytes of source data at the source byte offset, converted
// when the formats differ. Non-null on success.
RzaWave *RzaWaveWrite(RzaWave *wave, RzUInt32 offset, const void *data, RzUInt32 length);
// Reads the stored data from the stored byte offset to its end into buffer,
// converted to format (null: the stored format). The wave, or null.
RzaWave *RzaWaveRead(RzaWave *wave, RzaSampleFormat *format, RzUInt32 offset, void *buffer);

// Read flags of a sound bank.
#define RZA_BANKREAD_POSITIONAL_GIVEN 0x1u
#define RZA_BANKREAD_POSITIONAL 0x2u
#define RZA_BANKREAD_NO_NAMES 0x4u
#define RZA_BANKREAD_NO_GUIDS 0x8u
#define RZA_BANKREAD_BIG_ENDIAN 0x10u
#define RZA_BANKREAD_HEADER_RATE 0x20u

// A wave of a sound bank keeps at most this many times the bytes of sample
// data its chunk carries (and 64 bytes over for rounding); a wave whose
// stored format would take more is corrupt and fails the bank.
#define RZA_WAVE_STORED_GROWTH 32u

// What one read of a sound bank of `bytes` bytes (the payload of its 0x809
// chunk) asks of the allocator at most, all its blocks together: a fixed
// part for the scratch buffer and the dictionary's record, then per byte of
// the bank what its waves keep. A wave's stored block takes at most
// RZA_WAVE_STORED_GROWTH times its data; its record, name, formats, codec
// header and rounding take less than that many times the bytes of its
// headers, and a header over 64 KiB, read into a block of its own, costs a
// few times its bytes again. Converting a wave while it loads asks for
// nothing that grows with the wave. The fuzz target holds every read to it.
#define RZA_BANK_READ_FIXED_BYTES 131072u
#define RZA_BANK_READ_BYTES_PER_BYTE (RZA_WAVE_STORED_GROWTH + 4u)
inline RzUInt64 RzaBankReadBudget(RzUInt64 bytes) {
    return RZA_BANK_READ_FIXED_BYTES + RZA_BANK_READ_BYTES_PER_BYTE * bytes;
}

// Reads a sound bank from the payload of its 0x809 chunk into the dictionary
// (null: a new one). Null on failure, with nothing of the bank left and the
// current dictionary as it was.
RzaWaveDict *RzaWaveDictStreamRead(RzaWaveDict *dictionary, RzByteStream *stream, RzaObject *owner,
                                   RzaDataHandler *handler, const RzaSampleFormat *stored, RzUInt32 flags);

#endif
