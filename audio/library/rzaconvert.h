// Conversion of sample data between formats through chains of at most four
// converters of one fixed table, found by a depth-first search and kept in a
// small cache; the PCM converters (rate, bit depth and signedness, channels,
// 32-bit float samples).
#ifndef RZACONVERT_H
#define RZACONVERT_H

#include "rzaadpcm.h"
#include "rzaformat.h"

// A converter function. It takes the source's format and data with a byte
// offset into them, then the target's format, the buffer to write (may be
// null) and where to store the target offset that matches the source offset
// (may be null). It returns how many target bytes the data makes (0 on
// failure); given no buffer, it only works out the sizes.
// It may read and replace the target's extra data, never the source.
typedef RzUInt32 (*RzaConvertFunc)(const RzaSampleFormat *source, const void *sourceData, RzUInt32 sourceOffset,
                                   RzaSampleFormat *target, void *targetBuffer, RzUInt32 *targetOffset);

struct RzaConverter {
    const RzaFormatRange *source;
    const RzaFormatRange *target;
    RzUInt32 flags;  // bit 0: output takes the target rate
    RzaConvertFunc convert;
};
#define RZA_CONVERTER_CHANGES_RATE 0x1u
#define RZA_CONVERTER_COUNT 51
#define RZA_CONVERT_MAX_CHAIN 4

const RzaConverter *RzaConverterTable(void);
// Row of a converter in the table (-1 for none).
RzInt32 RzaConverterRow(const RzaConverter *converter);

enum { RZA_RANGE_SOURCE = 0, RZA_RANGE_TARGET = 1 };
// The first row's source (or target) range that accepts the format, or null.
const RzaFormatRange *RzaConverterFindRange(const RzaSampleFormat *format, RzInt32 side);
// Shortest chain (at most maxLength) from the source range at its rate to the
// target range at its rate, in chain; its length, 0 without one. Callers pass
// maxLength 4, depth 0 and best -1.
RzInt32 RzaConvertPathFind(const RzaFormatRange *sourceRange, RzUInt32 sourceRate, const RzaFormatRange *targetRange,
                           RzUInt32 targetRate, const RzaConverter **chain, const RzaConverter **work,
                           RzInt32 maxLength, RzInt32 depth, RzInt32 best);
// Size of the data in the target format and (offsetOut, may be null) the
// target offset of the source offset; 0 without a chain or when a step fails.
RzUInt32 RzaConvertQuery(const RzaSampleFormat *source, const void *sourceData, const RzaSampleFormat *target,
                         RzUInt32 sourceOffset, RzUInt32 *offsetOut);
RzUInt32 RzaConvertOffset(const RzaSampleFormat *source, const void *sourceData, RzUInt32 sourceOffset,
                          const RzaSampleFormat *target);
RzUInt32 RzaConvertedSize(const RzaSampleFormat *source, const void *sourceData, const RzaSampleFormat *target);
// Converts the whole source data (the source's data size) into the target
// buffer, which holds at least RzaConvertedSize bytes. Bytes written, 0 on
// failure (the buffer untouched). The offset takes no part: conversion
// always runs over the whole data. It runs as a streamed conversion (below)
// given the data at once, so it needs no memory but the DSP ADPCM header it
// may build in the target's extra data.
RzUInt32 RzaConvert(const RzaSampleFormat *source, const void *sourceData, RzUInt32 sourceOffset,
                    RzaSampleFormat *target, void *targetBuffer);

// ---------------------------------------------------------------------------
// Streamed conversion: the chain between two formats run over data that
// arrives in pieces of any size, each converter carrying its state from
// piece to piece, so that the output is byte for byte what RzaConvert makes
// of the whole data at once. Every converter works through a buffer of its
// own in the record, which the caller keeps (on its stack, say): what a
// conversion holds does not grow with the data, its rates or its formats.

// Receives `bytes` converted bytes that belong at byte `offset` of the whole
// output; pieces arrive in order. False stops the conversion.
typedef RzBool (*RzaConvertSink)(void *context, RzUInt32 offset, const void *data, RzUInt32 bytes);

// Bytes a converter of a streamed conversion hands on at a time, and the
// most it gathers of one unit of its input (the IMA encoder's 64 frames of
// 16-bit samples, for up to 8 channels).
#define RZA_CONVERT_PIECE 4096u
#define RZA_CONVERT_UNIT_MAX 1024u
#define RZA_CONVERT_MAX_CHANNELS 8u

// One converter of a streamed conversion and what it carries between pieces.
struct RzaConvertStep {
    RzUInt32 kind;
    RzaSampleFormat in;   // its whole input (dataSize: all of it)
    RzaSampleFormat out;  // its whole output (dataSize: all of it)
    RzUInt32 unit;        // bytes of input it takes at a time
    RzUInt32 unitOut;     // the most bytes one unit gives
    RzUInt32 held;        // bytes of an unfinished unit in `pending`
    RzUInt32 produced;    // bytes waiting in `output`
    RzUInt32 emitted;     // bytes handed on (never past out.dataSize)
    RzUInt32 done;        // blocks, frames or samples made (the codecs)
    RzUInt32 limit;       // how many of them the whole output holds
    RzBool stopped;       // a decoder met a corrupt block: the rest is silence
    RzBool started;       // the DSP encoder has its channels' first two samples
    union {
        RzInt32 psxHistory[2];
        RzaPsxEncoder psx[RZA_CONVERT_MAX_CHANNELS];
        RzaDspEncoder dsp[RZA_CONVERT_MAX_CHANNELS];
        RzaDspDecoder dspDecoder;
        RzInt32 imaIndex[RZA_CONVERT_MAX_CHANNELS];
        struct {
            RzReal previous[RZA_CONVERT_MAX_CHANNELS];
            RzReal position;
            RzReal step;
            RzUInt32 frame;     // the source frame the position is in
            RzUInt32 frames;    // source frames in all
            RzUInt32 received;  // source frames taken so far; the last is in `current`
            RzUInt32 written;   // samples made
            RzUInt32 count;     // samples to make
            RzUInt8 current[2 * RZA_CONVERT_MAX_CHANNELS];
        } resample;
    } state;
    RzUInt8 pending[RZA_CONVERT_UNIT_MAX];
    RzUInt8 output[RZA_CONVERT_PIECE];
};

struct RzaConvertStream {
    RzaConvertStep steps[RZA_CONVERT_MAX_CHAIN];
    RzInt32 length;     // converters; 0 when the formats are equal and data passes as it is
    RzUInt32 total;     // bytes of the whole output
    RzUInt32 delivered; // bytes handed to the sink
    RzaSampleFormat *target;
    RzaConvertSink sink;
    void *context;
    RzBool failed;
};

// Begins converting data of the source format (whose data size is the
// whole data's) into the target format; the output's size is then `total`
// (RzaConvertedSize). A DSP ADPCM target gets its header here, in its extra
// data as RzaDspAdpcmHeaderBuild places it (an extra block too short for it
// freed when the target owns it), and its history once the first samples
// arrive. Null, with nothing handed to the sink, when there is no chain, a
// step would make no data, a DSP ADPCM source has no header or the header
// cannot be allocated.
RzaConvertStream *RzaConvertStreamBegin(RzaConvertStream *stream, const RzaSampleFormat *source,
                                        RzaSampleFormat *target, RzaConvertSink sink, void *context);
// Converts the next `bytes` bytes of source data, handing on what is done.
// Null once the sink has refused a piece.
RzaConvertStream *RzaConvertStreamPush(RzaConvertStream *stream, const void *data, RzUInt32 bytes);
// Ends the data (what was not pushed counts as missing): every converter
// finishes as it would at the end of the whole data (encoders pad their last
// group, the resampler runs on to its count) and pads with zeros up to its
// whole output. The bytes handed to the sink (the total), or 0 when it
// refused a piece.
RzUInt32 RzaConvertStreamEnd(RzaConvertStream *stream);

// The lock of the shared path cache (the player thread converts too).
// Without it (library closed) the cache is used unlocked.
RzBool RzaConvertLockOpen(void);
void RzaConvertLockClose(void);
// Empties the path cache (tests).
void RzaConvertCacheReset(void);
// The chain in cache entry i (its length, 0 for an empty entry).
RzInt32 RzaConvertCacheEntry(RzInt32 i, const RzaConverter **chain);

// PCM size and offset rules and converters.
RzUInt32 RzaPcmConvertedSize(const RzaSampleFormat *source, const RzaSampleFormat *target);
RzUInt32 RzaPcmConvertOffset(const RzaSampleFormat *source, RzUInt32 offset, const RzaSampleFormat *target);
RzUInt32 RzaPcmChannelConvert(const RzaSampleFormat *source, const void *sourceData, RzUInt32 sourceOffset,
                              RzaSampleFormat *target, void *targetBuffer, RzUInt32 *targetOffset);
RzUInt32 RzaPcmFormatConvert(const RzaSampleFormat *source, const void *sourceData, RzUInt32 sourceOffset,
                             RzaSampleFormat *target, void *targetBuffer, RzUInt32 *targetOffset);
RzUInt32 RzaPcmSampleConvert(const RzaSampleFormat *source, const void *sourceData, RzUInt32 sourceOffset,
                             RzaSampleFormat *target, void *targetBuffer, RzUInt32 *targetOffset);
RzUInt32 RzaPcmResample(const RzaSampleFormat *source, const void *sourceData, RzUInt32 sourceOffset,
                        RzaSampleFormat *target, void *targetBuffer, RzUInt32 *targetOffset);
RzUInt32 RzaPcmWord32Convert(const RzaSampleFormat *source, const void *sourceData, RzUInt32 sourceOffset,
                             RzaSampleFormat *target, void *targetBuffer, RzUInt32 *targetOffset);

#endif
