// The `Buffer` class of the device module: a script's handle to the device layer's shared bytes.

#include "zpLuaZephlon.h"

#include "zpBuffer.h"

#include <new>
#include <stdexcept>
#include <string>

namespace zpZephlon
{

using namespace zpLua;

namespace
{

// Beyond this no allocation is tried: it could only fail, and some allocators abort instead of
// failing. Far above what any pipe transfer moves (lengths are 32-bit counts).
constexpr uint64_t kLargestBuffer = uint64_t{1} << 40;

const Param kConstSelf{Kind::Self, "zpBuffer const *", &kBufferType};
const Param kSelf{Kind::Self, "zpBuffer *", &kBufferType};
const Param kIndex{Kind::Unsigned, "size_t"};

zpBuffer* BufferOf(const Args& a)
{
    return a.Get<zpBuffer>(1);
}

const Operation kNewEmpty{"zpBuffer::zpBuffer", "new_Buffer", {}, 0, 0, [](Args& a) {
                              a.PushObject(new zpBuffer(), kBufferType, true);
                          }};
const Operation kNewCopy{"zpBuffer::zpBuffer",
                         "new_Buffer",
                         {{Kind::Reference, "zpBuffer const &", &kBufferType}},
                         1,
                         1,
                         [](Args& a) { a.PushObject(new zpBuffer(*a.Get<zpBuffer>(1)), kBufferType, true); }};
const Operation kNewSized{"zpBuffer::zpBuffer", "new_Buffer", {kIndex}, 1, 1, [](Args& a) {
                              a.PushObject(new zpBuffer(NewBuffer(a.Unsigned(1))), kBufferType, true);
                          }};
const Overload kConstructor{
    "new_Buffer",
    {&kNewEmpty, &kNewCopy, &kNewSized},
    {"zpBuffer::zpBuffer()", "zpBuffer::zpBuffer(size_t)", "zpBuffer::zpBuffer(zpBuffer const &)"}};

const Operation kIsEmpty{"zpBuffer::IsEmpty", "Buffer_IsEmpty", {kConstSelf}, 1, 1, [](Args& a) {
                             a.PushBoolean(BufferOf(a)->IsEmpty());
                         }};
const Operation kGetSize{"zpBuffer::GetSize", "Buffer_GetSize", {kConstSelf}, 1, 1, [](Args& a) {
                             a.PushNumber(static_cast<double>(BufferOf(a)->GetSize()));
                         }};
// The # operator passes its operand twice.
const Operation kLength{"zpBuffer::__len",
                        "Buffer___len",
                        {kConstSelf, {Kind::Pointer, "zpBuffer *", &kBufferType}},
                        2,
                        2,
                        [](Args& a) { a.PushNumber(static_cast<double>(BufferOf(a)->GetSize())); }};
// An index outside the buffer throws, which reaches the script as the exception's text alone.
const Operation kGetItem{"zpBuffer::__getitem", "Buffer___getitem", {kConstSelf, kIndex}, 2, 2, [](Args& a) {
                             a.PushNumber(BufferOf(a)->At(a.Unsigned(2)));
                         }};
const Operation kSetItem{"zpBuffer::__setitem",
                         "Buffer___setitem",
                         {kSelf, kIndex, {Kind::Unsigned, "unsigned int"}},
                         3,
                         3,
                         [](Args& a) { BufferOf(a)->At(a.Unsigned(2)) = static_cast<uint8_t>(a.UInt32(3)); }};

} // namespace

std::string AllocationFailure(uint64_t size)
{
    return "Buffer of " + std::to_string(size) + " bytes cannot be allocated";
}

zpBuffer NewBuffer(uint64_t size)
{
    if (size > kLargestBuffer)
        throw std::runtime_error(AllocationFailure(size));
    try
    {
        return zpBuffer(size);
    }
    catch (const std::bad_alloc&)
    {
        throw std::runtime_error(AllocationFailure(size));
    }
}

bool EnsureBufferSize(zpBuffer& buffer, uint64_t size)
{
    if (!buffer.IsEmpty())
        return buffer.GetSize() >= size;
    buffer = NewBuffer(size);
    return true;
}

const ClassDef kBufferClass{"Buffer",
                            &kBufferType,
                            Fn("Buffer", kConstructor),
                            [](void* buffer) { delete static_cast<zpBuffer*>(buffer); },
                            {Fn("IsEmpty", kIsEmpty), Fn("GetSize", kGetSize), Fn("__len", kLength),
                             Fn("__getitem", kGetItem), Fn("__setitem", kSetItem)},
                            {},
                            {Fn("__len", kLength), Fn("__getitem", kGetItem), Fn("__setitem", kSetItem)}};

} // namespace zpZephlon
