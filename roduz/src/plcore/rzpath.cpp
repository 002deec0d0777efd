/*
 * Decides from at most two leading characters; a null or empty path is not absolute.
 */
#include "rzpath.h"

RzBool RzPathIsAbsolute(const RzChar *path) {
    if (path == nullptr) {
        return RZ_FALSE;
    }
    if (path[0] == '\\') {
        return RZ_TRUE;
    }
    const bool letter = (path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z');
    return (letter && path[1] == ':') ? RZ_TRUE : RZ_FALSE;
}
