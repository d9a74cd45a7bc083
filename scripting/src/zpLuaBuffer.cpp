// The `Buffer` class of the device module: a script's handle to the device layer's shared bytes.

#include "zpLuaZephlon.h"

#include "zpBuffer.h"

#include <lua.hpp>

#include <cstdio>
#include <new>
#include <stdexcept>
#include <string>

namespace zpZephlon
{

using namespace zpLua;

namespace
{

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
// A size given as a number past the size type's range would wrap to a small one (1e300 to 0): it
// cannot be allocated any more than a size in range that is too big. NaN and negative sizes are
// refused as the parameter's kind.
uint64_t RequestedSize(const Args& a, int index)
{
    const double number = a.Number(index);
    if (!lua_isinteger(a.State(), index) && !(number < 18446744073709551616.0))
    {
        char text[64];
        std::snprintf(text, sizeof text, "%.14g", number); // as the script prints the number
        throw std::runtime_error(std::string("Buffer of ") + text + " bytes cannot be allocated");
    }
    return a.Unsigned(index);
}

const Operation kNewSized{"zpBuffer::zpBuffer", "new_Buffer", {kIndex}, 1, 1, [](Args& a) {
                              a.PushObject(new zpBuffer(NewBuffer(RequestedSize(a, 1))), kBufferType, true);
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
    // Refused before anything is allocated: zero-filling a buffer bigger than the memory at hand
    // would not fail but bring the process down, and some allocators abort on sizes they cannot serve.
    if (size > kLongestPipeTransfer)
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
