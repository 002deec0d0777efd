// 2D keyframe animations: each animation of a director animates the children
// of one scene object. A keyframe set lists, child by child, the properties
// it changes and their new values (a matrix, three 16-byte blocks, a pair
// of child references), copied into the child's property record when the
// set is applied. Reaching a keyframe applies each set passed on the way:
// keyframes hold changes, not whole states. Every keyframe also has a cel: the buttons active while it
// is current. Property records are computed here; nothing transfers them to
// the scene objects yet.
#ifndef ANIM_H
#define ANIM_H

#include "rztypes.h"
#include "object.h"
#include "plcore/bamatrix.h"
#include "plcore/bamemory.h"
#include "plcore/bastream.h"

struct Rzt2dDirector;

// Chunk holding a keyframe set.
#define RZT2D_CHUNK_KEYFRAME_SET 0x1B0
// Parts of a keyframe entry.
#define RZT2D_KEYFRAME_MATRIX 0x1u
#define RZT2D_KEYFRAME_PART1 0x2u
#define RZT2D_KEYFRAME_PART2 0x4u
#define RZT2D_KEYFRAME_PART3 0x8u
#define RZT2D_KEYFRAME_PART4 0x10u
#define RZT2D_KEYFRAME_END 0x20u  // the parts word of the head ending the packed data
// Bytes of a packed head, of a packed matrix and of each other packed part.
#define RZT2D_KEYFRAME_HEAD_SIZE 16
#define RZT2D_KEYFRAME_MATRIX_SIZE 64
#define RZT2D_KEYFRAME_PART_SIZE 16

// Slot states: bit 0 playing, bit 1 moved by a message since.
#define RZT2D_ANIM_SLOT_PLAYING 0x1
#define RZT2D_ANIM_SLOT_MOVED 0x2
#define RZT2D_ANIM_SLOT_READ 2

struct Rzt2dKeyframeSet {
    RzReal value;   // from the stream; nothing reads it
    RzInt32 flag;   // non-zero: data may grow; streamed sets carry 0
    RzUInt8 *data;  // packed entries, ending with a head whose parts are 0x20
    RzInt32 size;   // bytes of data
};

struct Rzt2dKeyframe {
    RzReal time;
    Rzt2dKeyframeSet *set;
};

struct Rzt2dAnim {
    RzGrowArray *keyframes;  // of Rzt2dKeyframe, or null
    RzReal rate;             // 1
    RzReal time;             // of the keyframe last applied
    RzInt32 one;             // 1
    Rzt2dKeyframe *current;  // or null
    Rzt2dKeyframe *next;     // or null
    Rzt2dKeyframe *last;
};

// Part 4 once applied: the two child indices replaced by the children.
struct Rzt2dPropChildren {
    Rzt2dObject *childA;
    Rzt2dObject *childB;
    RzInt32 values[2];
};

// What the keyframes applied to one child.
struct Rzt2dPropRecord {
    RzInt32 changed;
    Rzt2dObject *child;
    RzInt32 hasMatrix;
    RzAffineMatrix matrix;
    RzInt32 hasPart1;
    RzInt32 part1[4];
    RzInt32 hasPart2;
    RzInt32 part2[4];
    RzInt32 hasPart3;
    RzInt32 part3[4];  // visible 0 or 1, value, two words not set
    RzInt32 hasPart4;
    Rzt2dPropChildren part4;
};

struct Rzt2dAnimProps {
    Rzt2dObject *object;   // the animated object
    RzGrowArray *children;  // of Rzt2dObject pointers, in child order
    void *reserved;         // null
    RzGrowArray *records;   // of Rzt2dPropRecord, one per child
};

struct Rzt2dCel {
    RzInt32 a;             // -1
    RzInt32 b;             // -1
    RzGrowArray *buttons;  // of int32 button indices, or null
    RzInt32 c;             // -1
};

struct Rzt2dCelList {
    RzGrowArray *cels;  // of Rzt2dCel, or null
    RzInt32 flags;      // bit 0: made by Rzt2dCelListCreate
};

// An entry of a director's animation array.
struct Rzt2dAnimSlot {
    RzInt32 state;  // RZT2D_ANIM_SLOT_*
    Rzt2dAnim animation;
    Rzt2dAnimProps properties;
    Rzt2dCelList *cels;  // or null
    RzInt32 parent;       // index of the slot whose object holds this one's; -1 none
    RzInt32 objectIndex;  // child index of this slot's object in the parent's; -1 none
};

// Reads the animation count and the slots of a director whose buttons and
// scene are read already. Null on any failure (the slots made so far stay
// in the director for Rzt2dDirectorDelete); a parent that is not an earlier
// slot, an object index naming no child, a cel naming no button fail too.
Rzt2dDirector *Rzt2dDirectorReadAnimations(Rzt2dDirector *director, RzByteStream *stream);
// Frees what a slot holds (keyframes, cel list, properties): parent and
// object -1, state 0. Returns slot.
Rzt2dAnimSlot *Rzt2dAnimSlotEmpty(Rzt2dAnimSlot *slot);

// An animation with no keyframes: rate 1, time 0, no current, next or last.
Rzt2dAnim *Rzt2dAnimInit(Rzt2dAnim *animation);
// Keyframe count n, then n times {time, keyframe-set chunk (sought)}; next is
// the first keyframe and last the one of the greatest time (the first on
// ties). Null on a short read, a missing chunk or no memory; the keyframes
// read so far stay for Rzt2dAnimDestroyKeyframes.
Rzt2dAnim *Rzt2dAnimReadStream(Rzt2dAnim *animation, RzByteStream *stream, Rzt2dAnimProps *properties);
// Destroys every keyframe set and the keyframe array; keyframes null.
void Rzt2dAnimDestroyKeyframes(Rzt2dAnim *animation, Rzt2dAnimProps *properties);
// Time 0, no current. With keyframes: next the first, last the final one,
// and the first set applied; else next and last null.
void Rzt2dAnimReset(Rzt2dAnim *animation, Rzt2dAnimProps *properties);
// n > 0: up to n steps forward while there is a next keyframe, applying it;
// n < 0: up to -n steps back while there is a current one, applying it.
Rzt2dAnim *Rzt2dAnimStep(Rzt2dAnim *animation, Rzt2dAnimProps *properties, RzInt32 n);
// Makes keyframe k current, applying every set from the current keyframe
// (or from the first, after a reset when k lies before the current one) up
// to k in order. Nothing for k outside the keyframes.
void Rzt2dAnimGotoFrame(Rzt2dAnim *animation, Rzt2dAnimProps *properties, RzInt32 k);
RzInt32 Rzt2dAnimFrameCount(const Rzt2dAnim *animation);
// Index of the current keyframe, -1 without one.
RzInt32 Rzt2dAnimCurrentFrame(const Rzt2dAnim *animation);
// Index of the next keyframe, the keyframe count without one.
RzInt32 Rzt2dAnimNextFrame(const Rzt2dAnim *animation);

// A set from its pool with its body read from the stream (positioned at the
// chunk's body). Null on a short read, a missing matrix chunk or no memory,
// with nothing left allocated.
Rzt2dKeyframeSet *Rzt2dKeyframeSetStreamRead(RzByteStream *stream);
// Frees the packed data and returns the set to its pool. 0 for null.
RzBool Rzt2dKeyframeSetDestroy(Rzt2dKeyframeSet *set);
// Copies each packed entry's parts into the property record of its child
// (entries naming no record are skipped); part 4's child indices become the
// children (null for an index outside them). Returns set.
Rzt2dKeyframeSet *Rzt2dKeyframeSetApply(Rzt2dKeyframeSet *set, Rzt2dAnimProps *properties);

// Sets the properties up over object: its inline children (none unless it
// is a scene) and one cleared record per child. Null when memory ran out
// (nothing is left allocated then).
Rzt2dAnimProps *Rzt2dAnimPropsInit(Rzt2dAnimProps *properties, Rzt2dObject *object);
// Object null; children and records deleted.
void Rzt2dAnimPropsRelease(Rzt2dAnimProps *properties);
// Child i, null outside the children.
Rzt2dObject *Rzt2dAnimPropsChild(Rzt2dAnimProps *properties, RzInt32 i);
// Record i, null outside the records.
Rzt2dPropRecord *Rzt2dAnimPropsRecord(Rzt2dAnimProps *properties, RzInt32 i);

// An empty cel list from its pool, flags 1, or null.
Rzt2dCelList *Rzt2dCelListCreate(void);
// Count, then the cels {a, b, button count, button indices, c}. With no list
// one is made (flags 0). Button indices must name buttons of the director.
// Null on failure; a list given stays the caller's (holding what was read),
// a list made here is destroyed.
Rzt2dCelList *Rzt2dCelListRead(Rzt2dDirector *director, Rzt2dCelList *list, RzByteStream *stream);
// Cel i, null when the list has no cels or i is outside them.
Rzt2dCel *Rzt2dCelListCel(Rzt2dCelList *list, RzInt32 i);
// Id of the director's button named by cel i's button j. Null when any of
// the lookups fails.
Rzt2dCelList *Rzt2dCelListButtonId(Rzt2dDirector *director, Rzt2dCelList *list, RzInt32 i, RzInt32 j, RzInt32 *id);
// Frees the cels' button lists and the cels and returns the record to its
// pool. 1 (0 for null).
RzBool Rzt2dCelListDestroy(Rzt2dCelList *list);
// Buttons listed by a cel, and their indices (null when none).
RzInt32 Rzt2dCelButtonCount(const Rzt2dCel *cel);
const RzInt32 *Rzt2dCelButtons(Rzt2dCel *cel);

#endif
