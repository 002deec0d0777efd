// Basic scalar types, the intrusive circular list and small helpers shared by
// every part of the engine. Portable: no platform headers.
#ifndef RZTYPES_H
#define RZTYPES_H

#include <cstddef>
#include <cstdint>

typedef std::int8_t RzInt8;
typedef std::uint8_t RzUInt8;
typedef std::int16_t RzInt16;
typedef std::uint16_t RzUInt16;
typedef std::int32_t RzInt32;
typedef std::uint32_t RzUInt32;
typedef std::int64_t RzInt64;
typedef std::uint64_t RzUInt64;
typedef std::uintptr_t RzUIntPtr;
typedef float RzReal;
typedef RzInt32 RzBool;
typedef char RzChar;

#define RZ_TRUE 1
#define RZ_FALSE 0

// Intrusive circular doubly linked list; an empty head links to itself. New
// objects go in at the head, so a walk meets the latest one first.
struct RzListNode {
    RzListNode *next;
    RzListNode *prev;
};

inline void RzListInit(RzListNode *head) { head->next = head->prev = head; }
inline bool RzListEmpty(const RzListNode *head) { return head->next == head; }
inline void RzListAddHead(RzListNode *head, RzListNode *node) {
    node->next = head->next;
    node->prev = head;
    head->next->prev = node;
    head->next = node;
}
inline void RzListAddTail(RzListNode *head, RzListNode *node) {
    node->prev = head->prev;
    node->next = head;
    head->prev->next = node;
    head->prev = node;
}
inline void RzListRemove(RzListNode *node) {
    node->prev->next = node->next;
    node->next->prev = node->prev;
}
// Unlinks a node and makes it a list of its own, so removing it twice is safe.
inline void RzListRemoveInit(RzListNode *node) {
    RzListRemove(node);
    RzListInit(node);
}

// Address of the record that holds a list node (or any member) at a known offset.
#define RZ_CONTAINER(ptr, type, member) \
    (reinterpret_cast<type *>(reinterpret_cast<RzUInt8 *>(ptr) - offsetof(type, member)))

// Address of extension data at a byte offset inside an object.
#define RZ_EXT_DATA(object, offset, type) \
    (reinterpret_cast<type *>(reinterpret_cast<RzUInt8 *>(object) + (offset)))

// Rounds up to a multiple of a power of two.
#define RZ_ALIGN_UP(value, align) (((value) + ((align) - 1)) & ~(static_cast<decltype(value)>((align) - 1)))

#endif
