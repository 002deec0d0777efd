/*
 * Gives callers one shared table object, made on first use.
 */
#include "crc32table.h"

const CCrc32Table &CCrc32Table::Instance() {
    static const CCrc32Table table;
    return table;
}
