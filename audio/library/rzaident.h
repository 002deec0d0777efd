// Identifiers (a GUID and a name) that begin every class, interface, type and
// attribute entry of the audio library, and the comparisons of GUIDs and
// names.
#ifndef RZAIDENT_H
#define RZAIDENT_H

#include "rzamemory.h"

// A GUID in memory: 16 bytes, the first three fields in the machine's order.
struct RzaGuid {
    RzUInt32 data1;
    RzUInt16 data2;
    RzUInt16 data3;
    RzUInt8 data4[8];
};
static_assert(sizeof(RzaGuid) == 16, "a GUID is 16 bytes");

struct RzaIdentifier {
    const RzaGuid *guid;
    const RzChar *name;
    RzUInt32 flags;  // RZA_IDENT_*
};
#define RZA_IDENT_OWNS_GUID 0x1u  // the GUID lies in the GUID store
#define RZA_IDENT_OWNS_NAME 0x2u  // the name is a block of the allocator

// Release what the identifier owns, then store the caller's pointer (not
// owned). Return the identifier.
RzaIdentifier *RzaIdentifierSetGuid(RzaIdentifier *identifier, const RzaGuid *guid);
RzaIdentifier *RzaIdentifierSetName(RzaIdentifier *identifier, const RzChar *name);
// Stores a copy of guid in the GUID store, owned by the identifier; null
// without memory (the identifier then keeps its GUID).
RzaIdentifier *RzaIdentifierCopyGuid(RzaIdentifier *identifier, const RzaGuid *guid);
// Releases an owned GUID (to the GUID store) and an owned name (to the allocator).
void RzaIdentifierRelease(RzaIdentifier *identifier);
// Zeroes all three fields (releases nothing).
void RzaIdentifierClear(RzaIdentifier *identifier);

// Orders two GUIDs byte by byte as unsigned values: the first byte that
// differs gives -1 or 1; the same pointer or the same bytes give 0. Null
// comes before any GUID.
RzInt32 RzaGuidCompare(const RzaGuid *a, const RzaGuid *b);
// 0 for the same pointer, else the engine's case-sensitive comparison. A null
// name sorts first.
RzInt32 RzaNameCompare(const RzChar *a, const RzChar *b);
// Compares exactly n characters (the terminator is not special) folding
// 0x41..0x7A by clearing bit 0x20: 0, or a's folded character minus b's as
// signed bytes at the first difference.
RzInt32 RzaStrNICompare(const RzChar *a, const RzChar *b, RzUInt32 n);
// Copies a GUID; with convert the first field and the next two are
// byte-reversed (GUIDs from big-endian streams) and the last 8 bytes copied.
void RzaGuidCopy(const RzaGuid *source, RzaGuid *destination, RzBool convert);

// Module 4: the GUID store.
RzBool RzaIdentifierModuleOpen(void);
void RzaIdentifierModuleClose(void);

#endif
