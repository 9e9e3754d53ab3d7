#pragma once

#include "VelmoraRelay/platform/json.h"

#include <memory>
#include <span>
#include <string_view>
#include <utility>

namespace velmora::json {

// Writes one object member by member, each value as write() writes it, so that a body whose
// members are known needs no tree of its own. The keys come in the order the bytes should hold
// them (byte order when `sortedKeys`: the writer does not reorder them). Compact output only.
class ObjectWriter {
public:
    explicit ObjectWriter(const WriteOptions& options = {});
    ~ObjectWriter();
    ObjectWriter(const ObjectWriter&) = delete;
    ObjectWriter& operator=(const ObjectWriter&) = delete;

    ObjectWriter& member(std::string_view key, const boost::json::value& value);
    // The member written as member() would write it, but leaving out the object members whose
    // keys are in `omittedKeys`, at any depth of the value.
    ObjectWriter& memberOmitting(std::string_view key, const boost::json::value& value,
                                 std::span<const std::string_view> omittedKeys);
    // A member whose value is already written: `written` holds the bytes write() gave for it
    // with the same options, copied as they are.
    ObjectWriter& writtenMember(std::string_view key, QByteArrayView written);
    // Members already written whole (key, colon and value; several separated by commas), as a
    // writer with the same options wrote them, copied as they are.
    ObjectWriter& writtenMembers(QByteArrayView members);
    // Room for `total` bytes of output, so that the bytes need not grow step by step.
    void reserve(qsizetype total);
    // The bytes written so far: a member written next starts here, after its separating comma.
    qsizetype size() const;
    // The bytes of the object; fails when a value held a number JSON cannot hold.
    Expected<QByteArray> finish();

private:
    void beginMember(std::string_view key);
    struct State;
    std::unique_ptr<State> m_state;
};

} // namespace velmora::json
