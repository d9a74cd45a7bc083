#pragma once
// What a named device setting's type and access mode mean, one small visitor per question.
// A setting's property word carries its type (bits 12-15) and access mode (bits 16-19).

#include "zpCDeviceSettingsImpl.h"

#include <wx/debug.h>
#include <wx/string.h>

#include <cstdint>
#include <optional>
#include <string>

namespace DeviceSetting
{

constexpr uint32_t INT32 = 0;
constexpr uint32_t STRING = 1;

constexpr uint32_t NA = 0;
constexpr uint32_t RO = 1;
constexpr uint32_t RW = 2;
constexpr uint32_t MODE3 = 3;
constexpr uint32_t WO = 4;

// A cell value: null, or a text.
using Value = std::optional<wxString>;

template <typename Result> class TypeVisitor
{
public:
    virtual ~TypeVisitor() = default;
    virtual Result Int32() = 0;
    virtual Result String() = 0;
};

template <typename Result> class AccessVisitor
{
public:
    virtual ~AccessVisitor() = default;
    virtual Result NotAccessible() = 0;
    virtual Result ReadOnly() = 0;
    virtual Result ReadWrite() = 0;
    virtual Result WriteOnly() = 0;
    virtual Result Mode3() = 0;
};

template <typename Result> Result Visit(uint32_t type, TypeVisitor<Result>&& visitor)
{
    switch (type)
    {
    case INT32:
        return visitor.Int32();
    case STRING:
        return visitor.String();
    }
    wxFAIL_MSG("Unknown device setting type");
    return Result();
}

template <typename Result> Result Visit(uint32_t access, AccessVisitor<Result>&& visitor)
{
    switch (access)
    {
    case NA:
        return visitor.NotAccessible();
    case RO:
        return visitor.ReadOnly();
    case RW:
        return visitor.ReadWrite();
    case WO:
        return visitor.WriteOnly();
    case MODE3:
        return visitor.Mode3();
    }
    wxFAIL_MSG("Unknown device setting access mode");
    return Result();
}

class TypeNameVisitor : public TypeVisitor<wxString>
{
public:
    wxString Int32() override { return "INT32"; }
    wxString String() override { return "STRING"; }
};

// The value as text read from the device; empty when the read fails or there is no object.
class ValueGetter : public TypeVisitor<wxString>
{
public:
    ValueGetter(zpCDeviceSettingsImpl* settings, const std::string& name) : m_settings(settings), m_name(name)
    {
    }
    wxString Int32() override;
    wxString String() override;

private:
    zpCDeviceSettingsImpl* m_settings;
    const std::string& m_name;
};

// Writes the value; true when the device took it. A null INT32 value is not written (false).
class ValueSaver : public TypeVisitor<bool>
{
public:
    ValueSaver(zpCDeviceSettingsImpl* settings, const std::string& name, const Value& value)
        : m_settings(settings), m_name(name), m_value(value)
    {
    }
    bool Int32() override;
    bool String() override;

private:
    zpCDeviceSettingsImpl* m_settings;
    const std::string& m_name;
    const Value& m_value;
};

class AccessNameVisitor : public AccessVisitor<wxString>
{
public:
    wxString NotAccessible() override { return "NA"; }
    wxString ReadOnly() override { return "RO"; }
    wxString ReadWrite() override { return "RW"; }
    wxString WriteOnly() override { return "WO"; }
    wxString Mode3() override { return "NA"; }
};

class IsWritableVisitor : public AccessVisitor<bool>
{
public:
    bool NotAccessible() override { return false; }
    bool ReadOnly() override { return false; }
    bool ReadWrite() override { return true; }
    bool WriteOnly() override { return true; }
    bool Mode3() override { return false; }
};

// Whether Save writes a row: read-write rows always; write-only rows only when they hold a value
// the user gave (a write-only value cannot be read back, so a loaded one is never written).
class ShouldSave : public AccessVisitor<bool>
{
public:
    explicit ShouldSave(bool holdsUserValue) : m_holdsUserValue(holdsUserValue) {}
    bool NotAccessible() override { return false; }
    bool ReadOnly() override { return false; }
    bool ReadWrite() override { return true; }
    bool WriteOnly() override { return m_holdsUserValue; }
    bool Mode3() override { return false; }

private:
    bool m_holdsUserValue;
};

// A whole base-10 number within the signed 32-bit range: optional leading white space and sign,
// then digits and nothing else.
std::optional<int32_t> ParseInt32(const wxString& text);

} // namespace DeviceSetting
