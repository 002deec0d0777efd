// Conversion of sample data between formats through chains of at most four
// converters of one fixed table, found by a depth-first search and kept in a
// small cache; the PCM converters (rate, bit depth and signedness, channels,
// 32-bit float samples).
#ifndef RZACONVERT_H
#define RZACONVERT_H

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
// always runs over the whole data.
RzUInt32 RzaConvert(const RzaSampleFormat *source, const void *sourceData, RzUInt32 sourceOffset,
                    RzaSampleFormat *target, void *targetBuffer);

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
