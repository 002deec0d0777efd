// Sample formats (rate, data type, size, bits, channels, codec extra data,
// flags), the known data types and their block sizes, format ranges, and the
// data handlers that store the sample data of waves, with the library's
// memory data handler.
#ifndef RZAFORMAT_H
#define RZAFORMAT_H

#include "rzafreelist.h"
#include "rzaobject.h"

struct RzaSampleFormat {
    RzUInt32 rate;             // Hz
    const RzaGuid *dataType;   // one of the library's constants, or null
    RzUInt32 dataSize;         // bytes
    RzUInt8 bits;              // per sample
    RzUInt8 channels;
    RzUInt16 pad0;
    void *extra;               // codec data (the DSP ADPCM header), or null
    RzUInt32 extraSize;
    RzUInt8 flags;             // RZA_FORMAT_*
    RzUInt8 ring;              // non-zero: data refilled as a ring
    RzUInt16 pad1;
};
#define RZA_FORMAT_UNSIGNED 0x1u
#define RZA_FORMAT_EXTRA_NOT_OWNED 0x2u  // in memory only: the extra data is never freed through this record
#define RZA_FORMAT_PER_CHANNEL 0x4u      // sizes count one channel
// Bytes of a format in a file, without data-type GUID and extra data.
#define RZA_SAMPLE_FORMAT_FILE_SIZE 28u
// The rates a format read from a file may have: what a sound device plays.
// Every size converted between two formats scales with the ratio of their
// rates, so a rate outside these would let a few bytes of a file ask for
// gigabytes of converted data.
#define RZA_FORMAT_LOWEST_RATE 100u
#define RZA_FORMAT_HIGHEST_RATE 200000u

extern const RzaGuid rzaDATATYPE_PSXADPCM, rzaDATATYPE_PCM, rzaDATATYPE_WORD32, rzaDATATYPE_DSPADPCM,
    rzaDATATYPE_IMAADPCM, rzaDATATYPE_FRAME1536, rzaDATATYPE_DSHOW, rzaDATATYPE_MP3, rzaDATATYPE_IMAADPCM2,
    rzaDATATYPE_FRAME1152, rzaDATATYPE_FRAME384;

// The library's constant of a known data type (the nine a file may name), or null.
const RzaGuid *RzaDataTypeFind(const RzaGuid *guid);
// Whether the format's data type is the given one (by value; null never is).
RzBool RzaSampleFormatIs(const RzaSampleFormat *format, const RzaGuid *dataType);

RzUInt32 RzaSampleFormatBlockBytes(const RzaSampleFormat *format);
RzUInt32 RzaSampleFormatBlockSamples(const RzaSampleFormat *format);
// Sample frames in bytes of the format; 0 for a data type without a block
// size or a format without channels.
RzUInt32 RzaSampleFormatBytesToFrames(const RzaSampleFormat *format, RzUInt32 bytes);
// Byte k of silence in the format, counted from the start of a sample:
// unsigned PCM samples are silent at their middle value (0x80 in the top
// byte, little-endian), everything else at zero bytes.
RzUInt8 RzaSampleFormatSilenceByte(const RzaSampleFormat *format, RzUInt32 k);
// Frees owned extra data; clears the extra pointer and size in every case.
void RzaSampleFormatFreeExtra(RzaSampleFormat *format);
// Data type, rate, bits, channels and flags (bit 1 aside) equal.
RzBool RzaSampleFormatEqual(const RzaSampleFormat *a, const RzaSampleFormat *b);
// Bytes of the format in a file: 28, + 16 with a data type, + the extra size.
RzUInt32 RzaSampleFormatStreamSize(const RzaSampleFormat *format);
// Reads (write = 0) or writes the file layout from or into the buffer of
// length bytes, each multi-byte field reversed when swap is set. A read
// maps the data type to the library's constant and points the extra data at
// the bytes after the record (not owned). Null when the buffer is too short,
// for an unknown data type, no channels, PCM or 32-bit samples of fewer
// than 8 bits (data no block size can describe), or a rate other than 0 (none
// given) outside RZA_FORMAT_LOWEST_RATE to RZA_FORMAT_HIGHEST_RATE.
RzaSampleFormat *RzaSampleFormatSerialise(RzaSampleFormat *format, void *buffer, RzUInt32 length, RzBool write,
                                          RzBool swap);

// An entry of the read-only range tables of handlers and converters.
struct RzaFormatRange {
    const RzaGuid *dataType;
    RzUInt8 bits;
    RzUInt8 channels;
    RzUInt32 lowestRate;
    RzUInt32 highestRate;  // 0xFFFFFFFF: any
    RzUInt8 flags;         // bit 0 unsigned, bit 2 per-channel sizes
};

RzBool RzaFormatRangeMatch(const RzaFormatRange *range, const RzaSampleFormat *format);
// Bits, data type and channels from the range, flags its bits 0 and 2; with
// clear the format is zeroed first.
RzaSampleFormat *RzaFormatFromRange(const RzaFormatRange *range, RzaSampleFormat *format, RzBool clear);

struct RzaWave;
struct RzaDataHandler {
    RzaIdentifier id;
    RzBool (*create)(RzaWave *wave, void *user);
    void (*destroy)(RzaWave *wave);
    RzaWave *(*write)(RzaWave *wave, RzUInt32 offset, const void *data, RzUInt32 length);
    // Copies the format's data size in bytes of stored data from the offset.
    RzaWave *(*read)(RzaWave *wave, const RzaSampleFormat *format, RzUInt32 offset, void *buffer);
    RzBool (*flush)(RzaWave *wave);  // 1 while it has more to do
    void (*ownDestroy)(RzaDataHandler *handler);
    RzInt32 rangeCount;
    const RzaFormatRange *const *ranges;
    RzInt32 preferred;
    RzaClass *owner;
    RzUInt32 privateSize;  // bytes after each wave record for the handler
    RzaFreeList *waves;    // the handler's own wave records (with a private size)
    RzListNode link;
    RzUInt32 flags;  // RZA_HANDLER_*
};
#define RZA_HANDLER_OWNS_RANGES 0x1u
#define RZA_HANDLER_FROM_FREELIST 0x2u

extern const RzaGuid rzaHANDLER_MEMORY, rzaHANDLER_DEVICE;

// A handler under the class (null: the root class) in the record (null: one
// from the handler free list); null without memory.
RzaDataHandler *RzaDataHandlerCreate(RzaClass *klass, RzaDataHandler *record);
RzaDataHandler *RzaDataHandlerSetRanges(RzaDataHandler *handler, const RzaFormatRange *const *ranges, RzInt32 count);
RzBool RzaDataHandlerSupports(const RzaDataHandler *handler, const RzaSampleFormat *format);
// First handler of any class with the GUID; the second form looks in one class.
RzaDataHandler *RzaDataHandlerFind(const RzaGuid *guid);
RzaDataHandler *RzaDataHandlerFindInClass(RzaClass *klass, const RzaGuid *guid);
// Refuses (0) while a wave of a dictionary still uses the handler.
RzBool RzaDataHandlerDestroy(RzaDataHandler *handler);
// Whether a handler record hangs in a class: false for a record never made
// and for one destroyed, also by the library's close (a caller keeping its
// own record must make it again after the library opened again).
RzBool RzaDataHandlerLinked(const RzaDataHandler *handler);
// Sets an identifier's GUID and name; null when either step fails.
RzaIdentifier *RzaIdentifierSet(RzaIdentifier *identifier, const RzaGuid *guid, const RzChar *name);

// The memory data handler: one zero-filled block of the stored size per wave.
RzaDataHandler *RzaMemoryDataHandler(void);
RzBool RzaMemoryDataHandlerRegister(void);
RzBool RzaMemoryDataHandlerUnregister(void);

// Module 10.
RzBool RzaDataHandlerModuleOpen(void);
void RzaDataHandlerModuleClose(void);

#endif
