/*
 * Builds the byte body of named arrays as they are added and keeps their count apart, because
 * Extension must put the count ahead of them.
 */
#include "sampleuserdata.h"

#include "rzpusrdat.h"

namespace sample {

UserData &UserData::Integers(const std::string &name, const std::vector<std::int32_t> &values) {
    // Integers("AB", {7, 9}) gives 3, the bytes A, B and 0, the type, 2, 7, 9.
    Name(name).i32(RzpUserDataInteger).i32(static_cast<RzInt32>(values.size()));
    for (std::int32_t v : values) {
        body_.i32(v);
    }
    ++count_;
    return *this;
}

UserData &UserData::String(const std::string &name, const std::string &value) {
    Name(name).i32(RzpUserDataString).i32(1).i32(static_cast<RzInt32>(value.size() + 1));
    body_.raw(value.c_str(), value.size() + 1);
    ++count_;
    return *this;
}

rzfix::SubChunk UserData::Extension() const {
    rzfix::Body all;
    all.i32(count_);
    all.append(body_.bytes);
    return {RZP_USERDATA_PLUGIN_ID, all.bytes};
}

rzfix::Body &UserData::Name(const std::string &name) {
    return body_.i32(static_cast<RzInt32>(name.size() + 1)).raw(name.c_str(), name.size() + 1);
}

} // namespace sample
