// The record classes of the device module and its text class `string`.
//
// Each record class is described by its table of fields; one getter and one setter per field are
// made from that table, with the names and type texts scripts see in argument errors. Fields that
// hold records or arrays give views into the record that holds them, and a view keeps that record
// alive, so it never outlives the storage it points into.

#include "zpLuaZephlon.h"

#include "zpTavrelTypes.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <deque>
#include <string>

namespace zpZephlon
{

using namespace zpLua;

namespace
{

// The kind decides three things together: how GetField reads the bytes, how SetField stores them
// and which parameter ValueParam declares for the setter. A new kind needs a case in all three
// switches, and a helper below that fills its FieldDef.
enum class FieldKind
{
    Signed,
    // Read and stored exactly as Signed, as a 32-bit integer. It exists so that argument errors
    // can name the enum instead of int.
    Enumeration,
    Unsigned,
    Real,
    Flag,
    Text,
    Record,
    RecordArray,
    NumberArray,
};

struct FieldDef
{
    // Used as the script's attribute name and also to build the operation names. Only the pointer
    // is kept, so it must be a literal or come from Store::Name.
    const char* name;
    FieldKind kind;
    const char* typeText; // the C++ type text of the field; generated for texts and arrays
    // Counted in bytes from the start of the record; GetField and SetField add it to a char
    // pointer to the object.
    size_t offset;
    size_t size;                // bytes of the whole field
    // Null for numbers, flags and texts. GetField dereferences it for records and arrays, so the
    // helpers for those kinds must set it.
    TypeDecl* object = nullptr; // embedded record, array element or pointer value type
    // ElementCount divides by this, so it may be used only where a helper has set it. For an
    // embedded record it equals the whole size.
    size_t elementSize = 0;     // arrays
};

// The generated names, operations and field tables live as long as the process: the module's
// entries point at them.
struct Store
{
    // A deque keeps its elements in place when more are appended. The pointers and references
    // handed out depend on that: a vector would move its elements when it grows, and short strings
    // keep their characters inside the object, so even c_str pointers would dangle.
    std::deque<std::string> names;
    std::deque<FieldDef> fields;
    std::deque<Operation> operations;

    // Stores a built text and returns a pointer that stays valid for the rest of the process,
    // provided that nothing removes or alters entries in `names`.
    const char* Name(std::string text)
    {
        names.push_back(std::move(text));
        return names.back().c_str();
    }
};

Store& Generated()
{
    // Created on first use, because the class definitions at the end of the file are built during
    // static initialization and need it then. It is never deleted, so no destructor at exit can
    // pull the texts from under the entries that point at them.
    static Store* store = new Store();
    return *store;
}

// The helpers end in name, offset and size because FIELD expands to just these three. The size is
// recorded but not consulted when a number is read or written, so Signed, Enumeration and Unsigned
// are for four-byte fields and Real for a double.
FieldDef Signed(const char* name, size_t offset, size_t size)
{
    return {name, FieldKind::Signed, "int", offset, size};
}
FieldDef Enumeration(const char* type, const char* name, size_t offset, size_t size)
{
    return {name, FieldKind::Enumeration, type, offset, size};
}
FieldDef Unsigned(const char* name, size_t offset, size_t size)
{
    return {name, FieldKind::Unsigned, "UINT32", offset, size};
}
FieldDef Real(const char* name, size_t offset, size_t size)
{
    return {name, FieldKind::Real, "double", offset, size};
}
FieldDef Flag(const char* name, size_t offset, size_t size)
{
    return {name, FieldKind::Flag, "bool", offset, size};
}
FieldDef Text(const char* name, size_t offset, size_t size)
{
    // The text is built from the size: a 32-byte field is shown as "char [(32)]".
    return {name, FieldKind::Text, Generated().Name("char [(" + std::to_string(size) + ")]"), offset, size};
}
FieldDef Embedded(TypeDecl& type, const char* name, size_t offset, size_t size)
{
    // The type text is the display name of the embedded record's own type. The element size is the
    // whole size, so the field counts as one element.
    return {name, FieldKind::Record, type.display, offset, size, &type, size};
}
// An array of records of the class `element`, seen through a view of its first element.
FieldDef RecordArray(const char* element, TypeDecl& type, size_t elementSize, const char* name, size_t offset,
                     size_t size)
{
    const std::string text = std::string(element) + " [" + std::to_string(size / elementSize) + "]";
    return {name, FieldKind::RecordArray, Generated().Name(text), offset, size, &type, elementSize};
}
FieldDef Words(const char* name, size_t offset, size_t size)
{
    // The size is in bytes and an element has 4, so a 32-byte field is shown as "UINT32 [8]".
    const std::string text = "UINT32 [" + std::to_string(size / 4) + "]";
    return {name, FieldKind::NumberArray, Generated().Name(text), offset, size, &kWordPointerType, 4};
}
FieldDef Bytes(const char* name, size_t offset, size_t size)
{
    const std::string text = "UINT8 [" + std::to_string(size) + "]";
    return {name, FieldKind::NumberArray, Generated().Name(text), offset, size, &kBytePointerType, 1};
}

const FieldDef& FieldOf(const Args& a)
{
    // Valid only in getters and setters, whose operations carry a FieldDef as their data. The
    // constructor's operation carries a TypeDecl in the same place.
    return *static_cast<const FieldDef*>(a.Data());
}

uint32_t ElementCount(const FieldDef& field)
{
    return static_cast<uint32_t>(field.size / field.elementSize);
}

// The one getter behind every record field. The operation's data says which field is meant, and
// the record is argument 1, treated as raw bytes, so no code is needed per record type.
void GetField(Args& a)
{
    const FieldDef& field = FieldOf(a);
    char* at = a.Get<char>(1) + field.offset;
    switch (field.kind)
    {
    case FieldKind::Signed:
    case FieldKind::Enumeration:
    {
        int32_t value;
        // The value is copied out instead of read through a cast pointer, which keeps clear of the
        // aliasing and alignment rules. A 32-bit integer fits a double exactly, so the script sees
        // the precise value.
        std::memcpy(&value, at, sizeof value);
        a.PushNumber(value);
        break;
    }
    case FieldKind::Unsigned:
    {
        uint32_t value;
        std::memcpy(&value, at, sizeof value);
        a.PushNumber(value);
        break;
    }
    case FieldKind::Real:
    {
        double value;
        std::memcpy(&value, at, sizeof value);
        a.PushNumber(value);
        break;
    }
    case FieldKind::Flag:
        // One byte is read, and any value other than 0 counts as true.
        a.PushBoolean(*at != 0);
        break;
    case FieldKind::Text:
        // The search for the terminator stops at the end of the field. An 8-byte field filled
        // without a zero byte yields 8 characters and does not run into the next field.
        a.PushText(std::string_view(at, strnlen(at, field.size)));
        break;
    case FieldKind::Record:
        // The script gets a view, not a copy: writing to an attribute of the result changes the
        // enclosing record.
        a.PushView(at, *field.object, 1, 1);
        break;
    case FieldKind::RecordArray:
    case FieldKind::NumberArray:
        // The view points at the first element and carries the element count, which SetField later
        // reads back through a.Extent when the view is assigned to an array.
        a.PushView(at, *field.object, 1, ElementCount(field));
        break;
    }
}

void SetField(Args& a)
{
    const FieldDef& field = FieldOf(a);
    char* at = a.Get<char>(1) + field.offset;
    switch (field.kind)
    {
    case FieldKind::Signed:
    case FieldKind::Enumeration:
    {
        // Converted in full before the record is touched, so a value that is refused leaves the
        // field unchanged.
        const int32_t value = a.Int32(2);
        std::memcpy(at, &value, sizeof value);
        break;
    }
    case FieldKind::Unsigned:
    {
        // An unsigned field keeps the low 32 bits of the number taken as a 64-bit integer
        // (4294967296 stores 0), as scripts that fill records from 64-bit values expect.
        const uint32_t value = static_cast<uint32_t>(a.Integer(2));
        std::memcpy(at, &value, sizeof value);
        break;
    }
    case FieldKind::Real:
    {
        const double value = a.Number(2);
        std::memcpy(at, &value, sizeof value);
        break;
    }
    case FieldKind::Flag:
        *at = a.Boolean(2) ? 1 : 0;
        break;
    case FieldKind::Text:
        // A null text is a valid value here and empties the field.
        if (const char* text = a.Text(2))
        {
            // At most size - 1 characters are taken and strncpy zeroes what is left of them; the
            // last byte is then set separately, since strncpy adds no terminator to a text that is
            // cut. In an 8-byte field "abcdefghij" becomes "abcdefg".
            std::strncpy(at, text, field.size - 1);
            at[field.size - 1] = '\0';
        }
        else
        {
            // Only the first byte is cleared. That is enough for GetField, which stops there; the
            // bytes after it keep their old content.
            at[0] = '\0';
        }
        break;
    case FieldKind::Record:
        // The source may be a view into this same record, even of this same field, so the ranges
        // can overlap and memcpy would not be allowed.
        std::memmove(at, a.Object(2), field.size);
        break;
    case FieldKind::RecordArray:
    case FieldKind::NumberArray:
    {
        // A single record made by a script holds one element: copy no more than the source holds.
        const uint32_t count = std::min(ElementCount(field), a.Extent(2));
        // With 8 elements of 4 bytes in the field and a source of 1 element, count is 1 and 4
        // bytes are copied; the other 7 elements keep their values. A longer source is cut at the
        // field's end.
        std::memmove(at, a.Object(2), count * field.elementSize);
        break;
    }
    }
}

// Describes the value argument of a setter, so that its kind is checked before SetField runs. The
// kinds have to match the accessors used there, such as Unsigned with a.Integer.
Param ValueParam(const FieldDef& field)
{
    switch (field.kind)
    {
    case FieldKind::Signed:
    case FieldKind::Enumeration:
    case FieldKind::Real:
        return {Kind::Number, field.typeText};
    case FieldKind::Unsigned:
        return {Kind::Unsigned, field.typeText};
    case FieldKind::Flag:
        return {Kind::Boolean, field.typeText};
    case FieldKind::Text:
        return {Kind::Text, field.typeText};
    case FieldKind::Record:
    case FieldKind::RecordArray:
    case FieldKind::NumberArray:
        break;
    }
    // Records and arrays are taken by reference to the field's own object type, which makes a nil
    // refused, so SetField can copy from a.Object without a null check.
    return {Kind::Reference, field.typeText, field.object};
}

template <class T> void CreateRecord(Args& a)
{
    // The parentheses in new T() matter: they value-initialize, which zeroes a plain struct, where
    // new T would leave it indeterminate. The const_cast only undoes the const added when
    // RecordClass stored its non-const TypeDecl as the operation's data.
    a.PushObject(new T(), *static_cast<TypeDecl*>(const_cast<void*>(a.Data())), true);
}

template <class T> void DeleteRecord(void* record)
{
    delete static_cast<T*>(record);
}

// The class of one record type: a constructor without arguments that makes a zeroed record, and a
// getter and a setter for each field.
template <class T>
ClassDef RecordClass(const char* name, TypeDecl& type, std::initializer_list<FieldDef> fields)
{
    Store& store = Generated();
    // The object is always taken as a reference: a nil object is refused before anything runs.
    const Param self{Kind::Reference, type.display, &type};
    // For "zpTFlashLayout" this gives "zpTFlashLayout::zpTFlashLayout", and the script-level name
    // becomes "new_zpTFlashLayout".
    const char* qualifiedConstructor = store.Name(std::string(name) + "::" + name);
    store.operations.push_back(
        {qualifiedConstructor, store.Name(std::string("new_") + name), {}, 0, 0, CreateRecord<T>, &type});
    ClassDef cls{name, &type, Fn(name, store.operations.back()), DeleteRecord<T>};
    for (const FieldDef& definition : fields)
    {
        // The definitions in the initializer list vanish when the call ends, while getters and
        // setters need their field for as long as scripts run. So the field is copied first, and
        // what the operations point to is the copy, not `definition`.
        store.fields.push_back(definition);
        const FieldDef& field = store.fields.back();
        const std::string prefix = std::string(name) + "_" + field.name;
        const char* qualified = store.Name(std::string(name) + "::" + field.name);
        // Getter and setter share the qualified name and differ in the script-level one: for `id`
        // of zpTDeviceSensor they are "zpTDeviceSensor_id_get" and "zpTDeviceSensor_id_set". Both
        // carry the same field as data.
        store.operations.push_back({qualified, store.Name(prefix + "_get"), {self}, 1, 1, GetField, &field});
        const Operation& getter = store.operations.back();
        store.operations.push_back(
            {qualified, store.Name(prefix + "_set"), {self, ValueParam(field)}, 2, 2, SetField, &field});
        const Operation& setter = store.operations.back();
        // `getter` is still valid here although the setter was appended after it, because
        // appending to a deque leaves references to its elements intact.
        cls.attributes.push_back({field.name, Fn(field.name, getter), Fn(field.name, setter)});
    }
    return cls;
}

// --- string ------------------------------------------------------------------------------------------
// Texts cross into and out of the class up to their first zero byte.

std::string* StringOf(const Args& a)
{
    return a.Get<std::string>(1);
}

// Taken as a reference, as the records are, so StringOf does not return null for a nil object and
// the methods below need no test.
const Param kStringConstSelf{Kind::Reference, "std::string const *", &kStringType};
const Param kStringSelf{Kind::Reference, "std::string *", &kStringType};

const Operation kNewEmptyString{"std::string::string", "new_string", {}, 0, 0, [](Args& a) {
                                    a.PushObject(new std::string(), kStringType, true);
                                }};
const Operation kNewString{"std::string::string",
                           "new_string",
                           {{Kind::Text, "char const *"}},
                           1,
                           1,
                           [](Args& a)
                           {
                               const char* text = a.Text(1);
                               // Unlike a text field of a record, a string cannot be made from
                               // nothing: constructing std::string from a null pointer is
                               // undefined, so a null text is refused as an argument of the wrong
                               // kind before that happens.
                               if (!text)
                                   a.RefuseKind(1);
                               a.PushObject(new std::string(text), kStringType, true);
                           }};
const Overload kStringConstructor{"new_string",
                                  {&kNewEmptyString, &kNewString},
                                  {"std::string::string()", "std::string::string(char const *)"}};

const Operation kStringSize{"std::string::size", "string_size", {kStringConstSelf}, 1, 1, [](Args& a) {
                                a.PushNumber(static_cast<double>(StringOf(a)->size()));
                            }};
const Operation kStringLength{"std::string::length", "string_length", {kStringConstSelf}, 1, 1, [](Args& a) {
                                  a.PushNumber(static_cast<double>(StringOf(a)->length()));
                              }};
const Operation kStringEmpty{"std::string::empty", "string_empty", {kStringConstSelf}, 1, 1, [](Args& a) {
                                 a.PushBoolean(StringOf(a)->empty());
                             }};
const Operation kStringCStr{"std::string::c_str", "string_c_str", {kStringConstSelf}, 1, 1, [](Args& a) {
                                a.PushText(StringOf(a)->c_str());
                            }};
const Operation kStringData{"std::string::data", "string_data", {kStringConstSelf}, 1, 1, [](Args& a) {
                                // Goes through c_str, as the method above does, so the text ends
                                // at the first zero byte; passing data() with the size would carry
                                // later bytes along.
                                a.PushText(StringOf(a)->c_str());
                            }};
// std::string::assign must not get a null pointer and the lambda does not test for one. The kind
// TextOnly, in place of the constructor's Text, has to keep such a value out beforehand.
const Operation kStringAssign{"std::string::assign",
                              "string_assign",
                              {kStringSelf, {Kind::TextOnly, "char const *"}},
                              2,
                              2,
                              [](Args& a) { StringOf(a)->assign(a.Text(2)); }};

} // namespace

// A field's name, offset and size, for the field tables below.
#define FIELD(record, field) #field, offsetof(record, field), sizeof(record::field)

const ClassDef kStringClass{"string",
                            &kStringType,
                            Fn("string", kStringConstructor),
                            [](void* text) { delete static_cast<std::string*>(text); },
                            {Fn("size", kStringSize), Fn("length", kStringLength), Fn("empty", kStringEmpty),
                             Fn("c_str", kStringCStr), Fn("data", kStringData), Fn("assign", kStringAssign)}};

// The order of the entries is free, since each brings its own offset. A struct member left out of
// the table is not visible to scripts, though it is still copied when the whole record is
// assigned.
const ClassDef kDeviceSensorClass =
    RecordClass<zpTDeviceSensor>("zpTDeviceSensor", kDeviceSensorType,
                                 {
                                     Signed(FIELD(zpTDeviceSensor, id)),
                                     Enumeration("zpEDeviceSensorType", FIELD(zpTDeviceSensor, type)),
                                     Text(FIELD(zpTDeviceSensor, name)),
                                     Text(FIELD(zpTDeviceSensor, description)),
                                     Real(FIELD(zpTDeviceSensor, min)),
                                     Real(FIELD(zpTDeviceSensor, max)),
                                     Real(FIELD(zpTDeviceSensor, step)),
                                     Real(FIELD(zpTDeviceSensor, value)),
                                 });

const ClassDef kRegisterEntryClass =
    RecordClass<zpTRegisterEntry>("zpTRegisterEntry", kRegisterEntryType,
                                  {
                                      Unsigned(FIELD(zpTRegisterEntry, address)),
                                      Unsigned(FIELD(zpTRegisterEntry, data)),
                                  });

const ClassDef kTriggerEntryClass =
    RecordClass<zpTTriggerEntry>("zpTTriggerEntry", kTriggerEntryType,
                                 {
                                     Unsigned(FIELD(zpTTriggerEntry, address)),
                                     Unsigned(FIELD(zpTTriggerEntry, mask)),
                                 });

// The count fields and the arrays are independent attributes: storing into registerEntries does
// not touch registerEntryCount, so the script sets both. The entry arrays refer to the element
// types, not to the classes defined above, so the order of these definitions does not matter.
const ClassDef kFPGAResetProfileClass = RecordClass<zpTFPGAResetProfile>(
    "zpTFPGAResetProfile", kFPGAResetProfileType,
    {
        Unsigned(FIELD(zpTFPGAResetProfile, magic)),
        Unsigned(FIELD(zpTFPGAResetProfile, configFileLocation)),
        Unsigned(FIELD(zpTFPGAResetProfile, configFileLength)),
        Unsigned(FIELD(zpTFPGAResetProfile, doneWaitUS)),
        Unsigned(FIELD(zpTFPGAResetProfile, resetWaitUS)),
        Unsigned(FIELD(zpTFPGAResetProfile, registerWaitUS)),
        Words(FIELD(zpTFPGAResetProfile, padBytes1)),
        Words(FIELD(zpTFPGAResetProfile, wireInValues)),
        Unsigned(FIELD(zpTFPGAResetProfile, registerEntryCount)),
        RecordArray("zpTRegisterEntry", kRegisterEntryType, sizeof(zpTRegisterEntry),
                    FIELD(zpTFPGAResetProfile, registerEntries)),
        Unsigned(FIELD(zpTFPGAResetProfile, triggerEntryCount)),
        RecordArray("zpTTriggerEntry", kTriggerEntryType, sizeof(zpTTriggerEntry),
                    FIELD(zpTFPGAResetProfile, triggerEntries)),
        Bytes(FIELD(zpTFPGAResetProfile, padBytes2)),
    });

const ClassDef kFlashLayoutClass =
    RecordClass<zpTFlashLayout>("zpTFlashLayout", kFlashLayoutType,
                                {
                                    Unsigned(FIELD(zpTFlashLayout, sectorCount)),
                                    Unsigned(FIELD(zpTFlashLayout, sectorSize)),
                                    Unsigned(FIELD(zpTFlashLayout, pageSize)),
                                    Unsigned(FIELD(zpTFlashLayout, minUserSector)),
                                    Unsigned(FIELD(zpTFlashLayout, maxUserSector)),
                                });

const ClassDef kDeviceMatchInfoClass =
    RecordClass<zpTDeviceMatchInfo>("zpTDeviceMatchInfo", kDeviceMatchInfoType,
                                    {
                                        Text(FIELD(zpTDeviceMatchInfo, productName)),
                                        Enumeration("zpEProduct", FIELD(zpTDeviceMatchInfo, productBaseID)),
                                        Signed(FIELD(zpTDeviceMatchInfo, productID)),
                                        Unsigned(FIELD(zpTDeviceMatchInfo, usbVID)),
                                        Unsigned(FIELD(zpTDeviceMatchInfo, usbPID)),
                                        Unsigned(FIELD(zpTDeviceMatchInfo, pciDID)),
                                    });

// The two flash layouts are embedded, so reading flashSystem gives a view into this record:
// setting sectorCount on the result changes the device info itself. Assigning a zpTFlashLayout
// copies its bytes in, and the two stay independent afterwards.
const ClassDef kDeviceInfoClass =
    RecordClass<zpTDeviceInfo>("zpTDeviceInfo", kDeviceInfoType,
                               {
                                   Text(FIELD(zpTDeviceInfo, deviceID)),
                                   Text(FIELD(zpTDeviceInfo, serialNumber)),
                                   Text(FIELD(zpTDeviceInfo, productName)),
                                   Signed(FIELD(zpTDeviceInfo, productID)),
                                   Enumeration("zpEDeviceInterface", FIELD(zpTDeviceInfo, deviceInterface)),
                                   Enumeration("zpEUSBSpeed", FIELD(zpTDeviceInfo, usbSpeed)),
                                   Signed(FIELD(zpTDeviceInfo, deviceMajorVersion)),
                                   Signed(FIELD(zpTDeviceInfo, deviceMinorVersion)),
                                   Signed(FIELD(zpTDeviceInfo, hostInterfaceMajorVersion)),
                                   Signed(FIELD(zpTDeviceInfo, hostInterfaceMinorVersion)),
                                   Flag(FIELD(zpTDeviceInfo, isPLL22150Supported)),
                                   Flag(FIELD(zpTDeviceInfo, isPLL22393Supported)),
                                   Flag(FIELD(zpTDeviceInfo, isTavrelEnabled)),
                                   Signed(FIELD(zpTDeviceInfo, wireWidth)),
                                   Signed(FIELD(zpTDeviceInfo, triggerWidth)),
                                   Signed(FIELD(zpTDeviceInfo, pipeWidth)),
                                   Signed(FIELD(zpTDeviceInfo, registerAddressWidth)),
                                   Signed(FIELD(zpTDeviceInfo, registerDataWidth)),
                                   Embedded(kFlashLayoutType, FIELD(zpTDeviceInfo, flashSystem)),
                                   Embedded(kFlashLayoutType, FIELD(zpTDeviceInfo, flashFPGA)),
                                   Flag(FIELD(zpTDeviceInfo, hasFMCEEPROM)),
                                   Flag(FIELD(zpTDeviceInfo, hasResetProfiles)),
                                   Enumeration("zpEFPGAVendor", FIELD(zpTDeviceInfo, fpgaVendor)),
                                   Signed(FIELD(zpTDeviceInfo, interfaceCount)),
                                   Signed(FIELD(zpTDeviceInfo, interfaceIndex)),
                                   Flag(FIELD(zpTDeviceInfo, configuresFromSystemFlash)),
                                   Flag(FIELD(zpTDeviceInfo, hasQuadConfigFlash)),
                               });

#undef FIELD

} // namespace zpZephlon
