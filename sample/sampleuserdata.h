// User data of one engine object as the user-data plug-in streams it: named
// arrays of integers or of one text, written one after the other into the
// object's extension.
#ifndef SAMPLEUSERDATA_H
#define SAMPLEUSERDATA_H

#include <cstdint>
#include <string>
#include <vector>

#include "fxchunk.h"

namespace sample {

class UserData {
public:
    // An array of the integers.
    UserData &Integers(const std::string &name, const std::vector<std::int32_t> &values);
    UserData &Integer(const std::string &name, std::int32_t value) { return Integers(name, {value}); }
    // An array of one text.
    UserData &String(const std::string &name, const std::string &value);
    // The extension sub-chunk: the array count, then the arrays.
    rzfix::SubChunk Extension() const;

private:
    rzfix::Body &Name(const std::string &name);
    rzfix::Body body_;
    RzInt32 count_ = 0;
};

} // namespace sample

#endif
