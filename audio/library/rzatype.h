// Value types of attributes: a type code (or a block, pointer or derived
// type), a minimum and a maximum value, registered by GUID. Fifteen types
// are built in.
#ifndef RZATYPE_H
#define RZATYPE_H

#include "rzaident.h"

// Type codes; any other code has values of size 0.
#define RZA_TYPE_UINT8 0x1u
#define RZA_TYPE_INT8 0x2u
#define RZA_TYPE_UINT16 0x4u
#define RZA_TYPE_INT16 0x8u
#define RZA_TYPE_UINT32 0x10u
#define RZA_TYPE_INT32 0x20u
#define RZA_TYPE_UINT64 0x40u
#define RZA_TYPE_INT64 0x80u
#define RZA_TYPE_VALUE16A 0x100u
#define RZA_TYPE_VALUE16B 0x200u
#define RZA_TYPE_REAL 0x400u
#define RZA_TYPE_VALUE4 0x800u
#define RZA_TYPE_POINTER 0x1000u
#define RZA_TYPE_BLOCK 0x2000u
#define RZA_TYPE_DERIVED 0x4000u  // made from a base type

struct RzaType {
    RzaIdentifier id;
    void *minimum;   // null without a range
    void *maximum;
    RzUInt32 word;   // type code, with RZA_TYPE_DERIVED for types made from a base
    RzaType *base;
    RzUInt32 flags;  // RZA_TYPEFLAG_*
    RzListNode link; // in the registry
    RzUInt32 valueSize;  // byte size of the minimum and the maximum
};
#define RZA_TYPEFLAG_CALLER_RECORD 0x1u
#define RZA_TYPEFLAG_CALLER_BUFFERS 0x2u

// Byte size of a value of the code (a pointer's size for RZA_TYPE_POINTER;
// 4 for a block, whose range is its byte size).
RzUInt32 RzaTypeCodeSize(RzUInt32 code);

// Creators. Caller buffers hold two values (minimum, then maximum); without
// them each given value is copied into a buffer of the type module. With a
// record given the type lives in it. All add the type to the registry and
// leave its identifier empty; null without memory.
RzaType *RzaTypeCreate(RzUInt32 code, const void *minimum, const void *maximum, RzaType *record, void *buffers);
// A block type: range 0 .. byte size (32-bit values); with a base its word is
// RZA_TYPE_BLOCK | RZA_TYPE_DERIVED | the base's word.
RzaType *RzaTypeCreateBlock(RzaType *base, RzUInt32 byteSize, RzaType *record, void *buffers);
// A pointer type without range, or with copies of the base's range.
RzaType *RzaTypeCreatePointer(RzaType *base, RzaType *record, void *buffers);
// A type with the base's code and the given range (values of the base's size).
RzaType *RzaTypeCreateDerived(const void *minimum, const void *maximum, RzaType *base, RzaType *record,
                              void *buffers);
// Unregisters and releases a type; with withDerived first every registered
// type made from it (recursively). Null is ignored.
void RzaTypeDestroy(RzaType *type, RzBool withDerived);

// A type reference: while unresolved the pointer is a type GUID.
struct RzaTypeRef {
    const void *pointer;
    RzUInt32 unresolved;
};
// The type, resolving the GUID on first use; null for an unregistered GUID.
RzaType *RzaTypeRefResolve(RzaTypeRef *reference);

// Description of one type of a registration table.
struct RzaTypeDesc {
    const RzChar *name;
    RzUInt32 code;           // RZA_TYPE_BLOCK, RZA_TYPE_DERIVED, RZA_TYPE_POINTER or a value code
    RzUInt32 valueSize;      // for a block: its byte size
    const void *minimum;     // the maximum follows at valueSize distance
    const RzaGuid *guid;
    const RzaGuid *baseGuid; // or null
    RzaType *record;         // or null
    void *buffers;           // or null
};
// Creates the described types in order and sets their GUIDs and names. On a
// failure the types made so far are destroyed, last first, and null is
// returned; else the table.
const RzaTypeDesc *RzaTypeRegisterTable(const RzaTypeDesc *descriptions, RzInt32 count);

// Registry.
RzInt32 RzaTypeCount(void);
RzaType *RzaTypeFind(const RzaGuid *guid);
RzaType *RzaTypeFindDerived(const RzaType *base);  // first type whose base is base
RzaType *RzaTypeAt(RzInt32 index);                  // 0 = the newest; null past the end

// GUIDs of the built-in types.
extern const RzaGuid rzaTYPE_REAL, rzaTYPE_INT8, rzaTYPE_UINT8, rzaTYPE_INT16, rzaTYPE_UINT16, rzaTYPE_INT32,
    rzaTYPE_UINT, rzaTYPE_INT64, rzaTYPE_UINT64, rzaTYPE_BLOCK8, rzaTYPE_VECTOR, rzaTYPE_BOOL, rzaTYPE_POINTER,
    rzaTYPE_MATRIX, rzaTYPE_BLOCK92;

// Module 6: registers the built-in types; close destroys every type.
RzBool RzaTypeModuleOpen(void);
void RzaTypeModuleClose(void);

#endif
