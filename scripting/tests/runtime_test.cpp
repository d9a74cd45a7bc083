// The binding runtime seen from scripts, through a small module of its own: a base class `Shape`
// and a derived class `Square` whose conversion to its base changes the pointer.

#include "LuaTestState.h"
#include "zpLiveObjects.h"
#include "zpLuaBinding.h"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <string>

namespace
{

using namespace zpLua;

// Shape's destructor counts here, and a Square runs that destructor once too, so one deleted
// object of either class adds exactly one. The count is global to the program, so a test that
// compares it needs the reset in SetUp.
int g_destroyed = 0;

struct Shape
{
    // Virtual, so deleting a Square through a Shape pointer still destroys the whole object.
    virtual ~Shape() { ++g_destroyed; }
    // The starting width of 1 is what scripts read as "1.0" from any shape built without an
    // argument.
    double width = 1;
};

// The virtual destructor and the int give this part a size of its own, which is what pushes the
// Shape part of a Square away from offset zero.
struct Marker
{
    virtual ~Marker() = default;
    // A recognisable value: a Square reached through a wrongly adjusted pointer would be unlikely
    // to yield 42.
    int mark = 42;
};

// Marker first, so a Square's Shape part sits at a different address than the Square.
struct Square : Marker, Shape
{
};

// Lives as long as the program and is handed to scripts without ownership, so the collector must
// leave it alone. Tests may change its width, and SetUp puts it back.
Shape g_staticShape;
int g_plainValue = 5;
// Backs the script variable Testmod.Level. Being an integer, it keeps 7 when a script assigns 7.9.
int64_t g_level = 1;

// The descriptions form a circle: parameters point to types, types to classes, classes to
// operations and operations to parameters. Declaring the types first breaks it, since up to their
// definitions only their addresses are needed.
extern TypeDecl kShapeType;
extern TypeDecl kSquareType;
extern TypeDecl kCounterType;
extern TypeDecl kHiddenCounterType;
// The bar separates two display names, and a lookup by either finds this type. Error messages
// print the whole text, bar included. No class is attached, so objects of this type get no
// metatable.
TypeDecl kPlainType{"_p_Plain", "Plain *|int *"};

// The self parameter is argument 1 of every method that lists it, so script arguments start at 2.
// A nil self is reported under the operation's first name (Shape::Scale), while an object of a
// foreign type is reported under the second (Shape_Same).
const Param kShapeSelf{Kind::Self, "Shape *", &kShapeType};
const Param kSquareSelf{Kind::Self, "Square *", &kSquareType};

// The two numbers after the parameter list are the fewest and the most arguments accepted, and
// they appear in messages such as "expected 1..1 args, got 2". Self counts as one of them.
const Operation kShapeNew0{
    "Shape::Shape", "new_Shape", {}, 0, 0, [](Args& a) {
                               // The last argument, true, gives the object to the Lua state: the
                               // class's delete function runs on it when it is collected, unless
                               // the script calls __disown first.
                               a.PushObject(new Shape(), kShapeType, true); }};
const Operation kShapeNew1{"Shape::Shape",
                           "new_Shape",
                           {{Kind::Number, "double"}},
                           1,
                           1,
                           [](Args& a)
                           {
                               auto* shape = new Shape();
                               shape->width = a.Number(1);
                               a.PushObject(shape, kShapeType, true);
                           }};
// The operations and the prototype texts are parallel lists. The texts serve only the error raised
// when no form fits: Shape(1, 2) fails on the count and Shape({}) on the kind, and both print the
// two lines.
const Overload kShapeNew{"new_Shape", {&kShapeNew0, &kShapeNew1}, {"Shape::Shape()", "Shape::Shape(double)"}};

const Operation kShapeArea{"Shape::Area",
                           "Shape_Area",
                           {kShapeSelf},
                           1,
                           1,
                           [](Args& a)
                           {
                               // For a Square this pointer has already been converted to its Shape
                               // part, so width is read from the right address: a Square of width
                               // 3 gives 9.
                               Shape* s = a.Get<Shape>(1);
                               a.PushNumber(s->width * s->width);
                           }};
// With two parameters that can both be wrong, this operation shows the order of checks. Scale(nil,
// -1) complains about argument 1, because the kinds of all arguments are tested before the -1 is
// converted and refused as negative.
const Operation kShapeScale{"Shape::Scale",
                            "Shape_Scale",
                            {kShapeSelf, {Kind::Unsigned, "unsigned int"}},
                            2,
                            2,
                            [](Args& a)
                            {
                                a.Get<Shape>(1)->width *= a.UInt32(2);
                                // The factor is returned, not the new width.
                                a.PushNumber(a.UInt32(2));
                            }};
// A Reference parameter refuses nil, where a Pointer parameter would accept it as null. The
// comparison is of addresses, so two shapes of equal width are not the same.
const Operation kShapeSame{"Shape::Same",
                           "Shape_Same",
                           {kShapeSelf, {Kind::Reference, "Shape const &", &kShapeType}},
                           2,
                           2,
                           [](Args& a) { a.PushBoolean(a.Get<Shape>(1) == a.Get<Shape>(2)); }};
const Operation kShapeFail{"Shape::Fail", "Shape_Fail", {kShapeSelf}, 1, 1, [](Args&) {
                               // The exception leaves the body and is turned by the runtime into a
                               // Lua error whose text is what() alone, with no script position in
                               // front.
                               throw std::out_of_range("index outside the shape");
                           }};
const Operation kShapeWidthGet{"Shape::width_get", "Shape_width_get", {kShapeSelf}, 1, 1, [](Args& a) {
                                   a.PushNumber(a.Get<Shape>(1)->width);
                               }};
const Operation kShapeWidthSet{
    "Shape::width_set", "Shape_width_set", {kShapeSelf, {Kind::Number, "double"}}, 2, 2, [](Args& a) {
        a.Get<Shape>(1)->width = a.Number(2);
    }};
const Operation kShapeAdd{"Shape::operator +",
                          "Shape___add",
                          {kShapeSelf, {Kind::Reference, "Shape const &", &kShapeType}},
                          2,
                          2,
                          [](Args& a) { a.PushNumber(a.Get<Shape>(1)->width + a.Get<Shape>(2)->width); }};
// Lua passes the operand of # twice to its metamethod, so up to two arguments must be allowed.
// With a maximum of 1, #s would fail on the argument count.
const Operation kShapeLen{
    "Shape::size", "Shape___len", {kShapeSelf}, 1, 2, [](Args& a) { a.PushNumber(a.Get<Shape>(1)->width); }};
// Consulted last, once a name is neither a method nor an accessor: s.Nonexistent gives "item
// Nonexistent", while s.width still reaches the getter.
const Operation kShapeGetItem{
    "Shape::__getitem", "Shape___getitem", {kShapeSelf, {Kind::Text, "char const *"}}, 2, 2, [](Args& a) {
        a.PushText(std::string("item ") + a.Text(2));
    }};
// Takes no self because it is listed in the class's namespace table, not among its methods.
// Scripts find it as Testmod.Shape.Count and, through inheritance, as Testmod.Square.Count.
const Operation kShapeCount{
    "Shape::Count", "Shape_Count", {}, 0, 0, [](Args& a) { a.PushNumber(g_destroyed); }};

// The object is pushed under kSquareType with the Square's own address. The class's delete
// function casts straight back to Square, so pushing the Shape part's address here would break
// deletion.
const Operation kSquareNew{
    "Square::Square", "new_Square", {}, 0, 0, [](Args& a) { a.PushObject(new Square(), kSquareType, true); }};
const Operation kSquareMark{"Square::Mark",
                            "Square_Mark",
                            {kSquareSelf},
                            1,
                            1,
                            [](Args& a) { a.PushNumber(a.Get<Square>(1)->mark); }};

// A Pointer parameter accepts nil and passes it on as null, so the body has to test for it. A
// number is refused before the body runs.
const Operation kWidthOf{"WidthOf",
                         "WidthOf",
                         {{Kind::Pointer, "Shape *", &kShapeType}},
                         1,
                         1,
                         [](Args& a)
                         {
                             Shape* s = a.Get<Shape>(1);
                             if (s)
                                 a.PushNumber(s->width);
                             else
                                 a.PushText("null");
                         }};
// An object parameter that may be left out: the body reads it as null then, whatever an earlier
// call was given. Once as an operation and once as the second form of an overload.
void PushWidthOrNull(Args& a)
{
    // Null both for an explicit nil and for an argument left out, as the minimum count of 0 in the
    // operations below allows.
    Shape* s = a.Get<Shape>(1);
    if (s)
        a.PushNumber(s->width);
    else
        a.PushText("null");
}
const Operation kOptionalWidth{
    "OptionalWidth", "OptionalWidth", {{Kind::Pointer, "Shape *", &kShapeType}}, 0, 1, PushWidthOrNull};
const Operation kOptionalWidthText{
    "OptionalWidthOrText", "OptionalWidthOrText", {{Kind::TextOnly, "char const *"}}, 1, 1, [](Args& a) {
        a.PushText("text");
    }};
const Operation kOptionalWidthShape{
    "OptionalWidthOrText", "OptionalWidthOrText", {{Kind::Pointer, "Shape *", &kShapeType}}, 0, 1,
    PushWidthOrNull};
// The forms are told apart by count and kind. Text fits the first. No argument misses its minimum
// of 1 and falls to the second, whose minimum is 0, and a Shape fits only the second.
const Overload kOptionalWidthOrText{"OptionalWidthOrText",
                                    {&kOptionalWidthText, &kOptionalWidthShape},
                                    {"OptionalWidthOrText(char const *)", "OptionalWidthOrText(Shape *)"}};
// Needs the derived class. Conversion runs only from Square to Shape, so a plain Shape given here
// is refused instead of being read as if it had a mark.
const Operation kMarkOf{"MarkOf", "MarkOf", {{Kind::Pointer, "Square *", &kSquareType}},
                        1,        1,        [](Args& a) { a.PushNumber(a.Get<Square>(1)->mark); }};
const Operation kStaticShape{"GetStaticShape", "GetStaticShape", {}, 0, 0, [](Args& a) {
                                 // The false keeps ownership with the host. With true, the
                                 // collector would call delete on an object that was never
                                 // allocated with new.
                                 a.PushObject(&g_staticShape, kShapeType, false);
                             }};
// Hands out the address of an int under a type without a class: scripts can pass it around and
// compare it, but it has no members and nothing to delete.
const Operation kPlain{
    "GetPlain", "GetPlain", {}, 0, 0, [](Args& a) { a.PushObject(&g_plainValue, kPlainType, false); }};
// Only real booleans pass. Lua's own truth rules are not applied, so Flag(1) is an error.
const Operation kFlag{"Flag", "Flag", {{Kind::Boolean, "bool"}},
                      1,      1,      [](Args& a) { a.PushBoolean(!a.Boolean(1)); }};
// A Text parameter takes strings, numbers and nil. The number 12345 is read as its five digits,
// and nil arrives as a null pointer.
const Operation kLength{"Length",
                        "Length",
                        {{Kind::Text, "char const *"}},
                        1,
                        1,
                        [](Args& a)
                        {
                            size_t length = 0;
                            // The length is fetched along with the text because a Lua string may
                            // contain zero bytes: for 'a\0b' it is 3, where strlen would stop at
                            // 1.
                            const char* text = a.Text(1, &length);
                            if (text)
                                a.PushNumber(static_cast<double>(length));
                            else
                                a.PushText("nil text");
                        }};
// TextOnly is Text without nil. The body relies on that, since appending a null pointer to a
// std::string is undefined. Numbers still pass, so Name(7) gives "<7>".
const Operation kName{"Name", "Name", {{Kind::TextOnly, "char const *"}},
                      1,      1,      [](Args& a) { a.PushText(std::string("<") + a.Text(1) + ">"); }};
// The declared type text only feeds messages; the range comes from UInt32. So 4294967297 becomes
// the largest 32-bit value, 4294967295, and 2.9 loses its fraction.
const Operation kTruncate{
    "Truncate", "Truncate", {{Kind::Unsigned, "unsigned long"}},
    1,          1,          [](Args& a) { a.PushNumber(static_cast<double>(a.UInt32(1))); }};
// Int32 drops the fraction toward zero before doubling: -2.7 becomes -2 and gives -4. Multiplying
// by 2.0 works in double, so the doubling can't overflow an int.
const Operation kTwice{"Twice", "Twice", {{Kind::Number, "int"}},
                       1,       1,       [](Args& a) { a.PushNumber(2.0 * a.Int32(1)); }};
// Each conversion of a number argument, its result given as exact decimal text.
const Operation kAsInt{"AsInt", "AsInt", {{Kind::Number, "int"}},
                       1,       1,       [](Args& a) { a.PushText(std::to_string(a.Int32(1))); }};
// Text matters most here and in AsSize: a double can't hold 9223372036854775807 and would round it
// to 9223372036854775808, hiding an error of one.
const Operation kAsLongLong{"AsLongLong", "AsLongLong", {{Kind::Number, "long long"}},
                            1,            1,            [](Args& a) { a.PushText(std::to_string(a.Integer(1))); }};
const Operation kAsUnsignedInt{
    "AsUnsignedInt", "AsUnsignedInt", {{Kind::Unsigned, "unsigned int"}},
    1,               1,               [](Args& a) { a.PushText(std::to_string(a.UInt32(1))); }};
const Operation kAsSize{"AsSize", "AsSize", {{Kind::Unsigned, "size_t"}},
                        1,        1,        [](Args& a) { a.PushText(std::to_string(a.Unsigned(1))); }};
const Operation kLevelGet{"Level_get", "Level_get", {}, 0, 0, [](Args& a) { a.PushNumber(g_level); }};
// Integer cuts the fraction before storing, so the getter returns 7.0 after an assignment of 7.9.
const Operation kLevelSet{"Level_set", "Level_set", {{Kind::Number, "long long"}},
                          1,           1,           [](Args& a) { g_level = a.Integer(1); }};
const Operation kVersionGet{"Version_get", "Version_get", {}, 0, 0, [](Args& a) { a.PushText("1.2"); }};

// After the constructor and the delete function come the methods, the accessors, the metamethods
// and the base classes, all of which serve instances. The last entry is the table scripts see as
// Testmod.Shape, with its constants and static functions.
ClassDef kShapeClass{
    "Shape",
    &kShapeType,
    Fn("new_Shape", kShapeNew),
    [](void* p) { delete static_cast<Shape*>(p); },
    {Fn("Area", kShapeArea), Fn("Scale", kShapeScale), Fn("Same", kShapeSame), Fn("Fail", kShapeFail)},
    {{"width", Fn("width_get", kShapeWidthGet), Fn("width_set", kShapeWidthSet)}},
    {Fn("__add", kShapeAdd), Fn("__len", kShapeLen), Fn("__getitem", kShapeGetItem)},
    {},
    {"Shape", {IntConst("KIND", 3)}, {Fn("Count", kShapeCount)}},
};

// Only Mark and SIDES are its own. Area, width, the operators, KIND and Count all come through the
// base entry. The delete function must cast to Square, because the stored pointer is the Square's
// address and not that of its Shape part.
ClassDef kSquareClass{
    "Square",
    &kSquareType,
    Fn("new_Square", kSquareNew),
    [](void* p) { delete static_cast<Square*>(p); },
    {Fn("Mark", kSquareMark)},
    {},
    {},
    {&kShapeType},
    {"Square", {IntConst("SIDES", 4)}},
};

// A class of methods only, and one derived from it whose accessor hides a method of its base.
struct Counter
{
    // A double, so steps such as 2 and 0.5 add up exactly to 2.5.
    double count = 0;
};
const Param kCounterSelf{Kind::Self, "Counter *", &kCounterType};
const Operation kCounterNew{"Counter::Counter", "new_Counter", {}, 0, 0, [](Args& a) {
                                a.PushObject(new Counter(), kCounterType, true);
                            }};
// Pushes nothing, so the call has no result in Lua.
const Operation kCounterAdd{"Counter::Add", "Counter_Add", {kCounterSelf, {Kind::Number, "double"}}, 2, 2,
                            [](Args& a) { a.Get<Counter>(1)->count += a.Number(2); }};
const Operation kCounterCount{"Counter::Count", "Counter_Count", {kCounterSelf}, 1, 1, [](Args& a) {
                                  a.PushNumber(a.Get<Counter>(1)->count);
                              }};
// There is no C++ type HiddenCounter: a plain Counter is pushed under a second script type. The
// operations on it can therefore use Get<Counter> whichever of the two types the object carries.
const Operation kHiddenCounterNew{"HiddenCounter::HiddenCounter", "new_HiddenCounter", {}, 0, 0, [](Args& a) {
                                      a.PushObject(new Counter(), kHiddenCounterType, true);
                                  }};
// The factor of 10 shows which member answered: after Add(3), h.Count gives 30 from this accessor,
// where the inherited method would have come back as a function.
const Operation kHiddenCountGet{"HiddenCounter::Count_get",
                                "HiddenCounter_Count_get",
                                {{Kind::Self, "HiddenCounter *", &kHiddenCounterType}},
                                1,
                                1,
                                [](Args& a) { a.PushNumber(10 * a.Get<Counter>(1)->count); }};
// Shared by both classes, which is correct because the objects behind both types are Counters.
void DeleteCounter(void* p)
{
    delete static_cast<Counter*>(p);
}
ClassDef kCounterClass{"Counter",
                       &kCounterType,
                       Fn("new_Counter", kCounterNew),
                       DeleteCounter,
                       {Fn("Add", kCounterAdd), Fn("Count", kCounterCount)}};
// The Count accessor has a getter and an empty setter. Add isn't listed and is found through the
// base entry.
ClassDef kHiddenCounterClass{"HiddenCounter",
                             &kHiddenCounterType,
                             Fn("new_HiddenCounter", kHiddenCounterNew),
                             DeleteCounter,
                             {},
                             {{"Count", Fn("Count_get", kHiddenCountGet), {}}},
                             {},
                             {&kCounterType}};

// These definitions close the circle opened by the extern declarations. They need the class
// objects above, which in turn need only the addresses of the types.
TypeDecl kCounterType{"_p_Counter", "Counter *", &kCounterClass};
TypeDecl kHiddenCounterType{"_p_HiddenCounter", "HiddenCounter *", &kHiddenCounterClass};
TypeDecl kShapeType{"_p_Shape", "Shape *", &kShapeClass};
TypeDecl kSquareType{"_p_Square", "Square *", &kSquareClass};

// Each conversion lists the base type, then the derived one, then an optional function. Square
// needs the function because its Shape part lies at another address: the void pointer must become
// a Square before it becomes a Shape. HiddenCounter has none, since its object is a Counter at the
// same address.
TypeModule kTestTypes{"Testmod",
                      {&kShapeType, &kSquareType, &kPlainType, &kCounterType, &kHiddenCounterType},
                      {{&kShapeType, &kSquareType,
                        [](void* p) -> void* { return static_cast<Shape*>(static_cast<Square*>(p)); }},
                       {&kCounterType, &kHiddenCounterType}}};

// The last entry is Lua code run while the module is opened, after its constants are in place: it
// reads ANSWER, so FromPrelude becomes 43. Version has an empty setter, which makes assigning to
// it an error.
ModuleDef kTestModule{
    &kTestTypes,
    {"Testmod",
     {IntConst("ANSWER", 42), FloatConst("HALF", 0.5), TextConst("NAME", "test")},
     {Fn("WidthOf", kWidthOf), Fn("OptionalWidth", kOptionalWidth),
      Fn("OptionalWidthOrText", kOptionalWidthOrText), Fn("MarkOf", kMarkOf),
      Fn("GetStaticShape", kStaticShape), Fn("GetPlain", kPlain), Fn("Flag", kFlag), Fn("Length", kLength),
      Fn("Name", kName), Fn("Truncate", kTruncate), Fn("Twice", kTwice), Fn("AsInt", kAsInt),
      Fn("AsLongLong", kAsLongLong), Fn("AsUnsignedInt", kAsUnsignedInt), Fn("AsSize", kAsSize)},
     {{"Level", Fn("Level_get", kLevelGet), Fn("Level_set", kLevelSet)},
      {"Version", Fn("Version_get", kVersionGet), {}}},
     {&kShapeClass, &kSquareClass, &kCounterClass, &kHiddenCounterClass}},
    "Testmod.FromPrelude = Testmod.ANSWER + 1"};

// Has the signature RunProtected calls, so an error during opening comes back as a status instead
// of escaping. The data pointer isn't needed.
int OpenTestModule(lua_State* L, void*)
{
    return OpenModule(L, kTestModule);
}

// Each test gets a new fixture object and so a new Lua state with the module opened in it. The C++
// globals are shared by all tests and must be reset by hand.
class RuntimeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Opening leaves two values, hence the 2. On failure the top of the stack holds the error
        // message, which is what the assertion prints.
        ASSERT_EQ(RunProtected(lua.L(), OpenTestModule, nullptr, 2), LUA_OK) << lua_tostring(lua.L(), -1);
        lua_settop(lua.L(), 0);
        // Reset after opening, so that shapes destroyed by earlier tests don't count in this one.
        g_destroyed = 0;
        g_level = 1;
        g_staticShape.width = 1;
    }

    zpLuaTest::LuaTestState lua;
};

// The expected text holds all results of the chunk joined by ", ", or "error: " and the message.
// Floats show as "2.0" and integers as "2", so the text also pins the number type.
struct Case
{
    const char* chunk;
    const char* expected;
};

// All cases of one call run in the same Lua state and in order, so globals and module changes left
// by one case are visible to the next. A failed case doesn't stop the others, and its chunk is
// printed with it.
void ExpectCases(zpLuaTest::LuaTestState& lua, std::initializer_list<Case> cases)
{
    for (const Case& c : cases)
        EXPECT_EQ(lua.Run(c.chunk), c.expected) << c.chunk;
}

// The "t:1:" in front is the chunk's name and the line of the call, so a call on the second line
// reads "t:2:". In s:Area(1) the colon passes s as well, which is why the message counts two
// arguments.
TEST_F(RuntimeTest, ArgumentCountAndKindErrorsCarryTheScriptPosition)
{
    ExpectCases(
        lua,
        {
            {"return Testmod.Twice()", "error: t:1: Error in Twice expected 1..1 args, got 0"},
            {"return Testmod.Twice(1, 2)", "error: t:1: Error in Twice expected 1..1 args, got 2"},
            {"local s = Testmod.Shape()\nreturn s:Area(1)",
             "error: t:2: Error in Shape::Area expected 1..1 args, got 2"},
            {"return Testmod.Twice('x')", "error: t:1: Error in Twice (arg 1), expected 'int' got 'string'"},
            {"return Testmod.Twice({})", "error: t:1: Error in Twice (arg 1), expected 'int' got 'table'"},
            {"return Testmod.Flag(1)", "error: t:1: Error in Flag (arg 1), expected 'bool' got 'number'"},
            {"return Testmod.Length(true)",
             "error: t:1: Error in Length (arg 1), expected 'char const *' got 'boolean'"},
            {"return Testmod.WidthOf(5)",
             "error: t:1: Error in WidthOf (arg 1), expected 'Shape *' got 'number'"},
            {"return Testmod.Truncate(-1)", "error: t:1: number must not be negative"},
            // Kinds are tested for every argument before any conversion.
            {"local s = Testmod.Shape()\nreturn s.Scale(nil, -1)",
             "error: t:2: Error in Shape::Scale (arg 1), expected 'Shape *' got 'nil'"},
        });
}

TEST_F(RuntimeTest, ObjectConversionErrorsNameTheScriptFunction)
{
    ExpectCases(
        lua, {
                 {"return Testmod.WidthOf(Testmod.GetPlain())",
                  "error: t:1: Error in WidthOf (arg 1), expected 'Shape *' got 'Plain *|int *'"},
                 {"return Testmod.WidthOf(io.stdout)",
                  "error: t:1: Error in WidthOf (arg 1), expected 'Shape *' got 'userdata (unknown type)'"},
                 // A base object where the derived class is expected is refused.
                 {"return Testmod.MarkOf(Testmod.Shape())",
                  "error: t:1: Error in MarkOf (arg 1), expected 'Square *' got 'Shape *'"},
                 {"local s = Testmod.Shape()\nreturn s:Same(nil)",
                  "error: t:2: Error in Shape::Same (arg 2), expected 'Shape const &' got 'nil'"},
                 {"local s = Testmod.Shape()\nreturn s.Same(Testmod.GetPlain(), s)",
                  "error: t:2: Error in Shape_Same (arg 1), expected 'Shape *' got 'Plain *|int *'"},
             });
}

// Operations push doubles, so even whole results print as floats, while the constant ANSWER stays
// an integer. Strings count as numbers when Lua could convert them, spaces and hexadecimal
// included: ' 0x10 ' is 16 and doubles to 32.
TEST_F(RuntimeTest, NumbersAndTextAreConvertedAsScriptsExpect)
{
    ExpectCases(lua, {
                         {"return Testmod.Truncate(2.9)", "2.0"},
                         {"return Testmod.Truncate('7')", "7.0"},
                         {"return Testmod.Truncate(4294967297)", "4294967295.0"},
                         {"return Testmod.Twice(-2.7)", "-4.0"},
                         {"return Testmod.Twice(' 0x10 ')", "32.0"},
                         {"return Testmod.Length(12345)", "5.0"},
                         {"return Testmod.Length(nil)", "nil text"},
                         {"return Testmod.Name(7), Testmod.Name(2.5)", "<7>, <2.5>"},
                         {"return Testmod.Name(nil)",
                          "error: t:1: Error in Name (arg 1), expected 'char const *' got 'nil'"},
                         {"return Testmod.Length('a\\0b')", "3.0"},
                         {"return Testmod.WidthOf(nil)", "null"},
                         {"return math.type(Testmod.Twice(3)), math.type(Testmod.ANSWER)", "float, integer"},
                         {"return Testmod.HALF, Testmod.NAME", "0.5, test"},
                     });
}

TEST_F(RuntimeTest, NumbersPastTheParametersRangeTakeTheNearestValueItHolds)
{
    // Unsigned parameters refuse negative numbers outright instead of moving them up to zero, and
    // the message names neither function nor argument.
    const std::string negative = "error: t:1: number must not be negative";
    struct Row
    {
        // Lua source, not a value: it is pasted into the call, so each row can use expressions
        // such as 2^63 or a quoted string.
        const char* number;
        std::string asInt, asLongLong, asUnsignedInt, asSize;
    };
    // Several rows would expose conversions that wrap or round. 2^32 + 1 would wrap to 1 in 32
    // bits, and 2^64 + 4096, the next double above 2^64, would wrap to 4096. math.maxinteger must
    // come back exact, which a detour through a double would spoil. -0.5 is zero for signed types
    // but refused by unsigned ones, because the sign is tested before the fraction is dropped.
    // Not-a-number is an error everywhere, though with different messages.
    const Row rows[] = {
        {"math.huge", "2147483647", "9223372036854775807", "4294967295", "18446744073709551615"},
        {"-math.huge", "-2147483648", "-9223372036854775808", negative, negative},
        {"1e300", "2147483647", "9223372036854775807", "4294967295", "18446744073709551615"},
        {"-1e300", "-2147483648", "-9223372036854775808", negative, negative},
        {"2^64", "2147483647", "9223372036854775807", "4294967295", "18446744073709551615"},
        {"2^64 + 4096", "2147483647", "9223372036854775807", "4294967295", "18446744073709551615"},
        {"2^63", "2147483647", "9223372036854775807", "4294967295", "9223372036854775808"},
        {"2^32", "2147483647", "4294967296", "4294967295", "4294967296"},
        {"2^32 + 1", "2147483647", "4294967297", "4294967295", "4294967297"},
        {"-2^31 - 1", "-2147483648", "-2147483649", negative, negative},
        {"math.maxinteger", "2147483647", "9223372036854775807", "4294967295", "9223372036854775807"},
        {"math.mininteger", "-2147483648", "-9223372036854775808", negative, negative},
        {"-1", "-1", "-1", negative, negative},
        {"-0.5", "0", "0", negative, negative},
        {"2.9", "2", "2", "2", "2"},
        {"'4294967296'", "2147483647", "4294967296", "4294967295", "4294967296"},
        {"0/0", "error: t:1: Error in AsInt (arg 1), expected 'int' got 'number'",
         "error: t:1: Error in AsLongLong (arg 1), expected 'long long' got 'number'", negative, negative},
    };
    for (const Row& row : rows)
    {
        // One string serves both to build the four calls and to name the row when a comparison
        // fails.
        const std::string n = row.number;
        EXPECT_EQ(lua.Run("return Testmod.AsInt(" + n + ")"), row.asInt) << n;
        EXPECT_EQ(lua.Run("return Testmod.AsLongLong(" + n + ")"), row.asLongLong) << n;
        EXPECT_EQ(lua.Run("return Testmod.AsUnsignedInt(" + n + ")"), row.asUnsignedInt) << n;
        EXPECT_EQ(lua.Run("return Testmod.AsSize(" + n + ")"), row.asSize) << n;
    }
}

// The call before leaves its object where the next call's arguments are kept.
TEST_F(RuntimeTest, AnObjectParameterLeftOutIsNullAfterACallThatGaveOne)
{
    ExpectCases(lua, {
                         {"local s = Testmod.Shape(5)\n"
                          "return Testmod.OptionalWidth(s), Testmod.OptionalWidth()",
                          "5.0, null"},
                         {"local s = Testmod.Shape(7)\n"
                          "return Testmod.OptionalWidthOrText(s), Testmod.OptionalWidthOrText(),\n"
                          "    Testmod.OptionalWidthOrText('x')",
                          "7.0, null, text"},
                     });
}

TEST_F(RuntimeTest, OverloadsSelectBySignatureOrListThePrototypes)
{
    ExpectCases(
        lua, {
                 {"return Testmod.Shape().width, Testmod.Shape(3).width", "1.0, 3.0"},
                 // Constructors are called by the runtime: their messages carry no position.
                 {"return Testmod.Shape(1, 2)", "error: Wrong arguments for overloaded function 'new_Shape'\n"
                                                "  Possible C/C++ prototypes are:\n"
                                                "    Shape::Shape()\n"
                                                "    Shape::Shape(double)\n"},
                 {"return Testmod.Shape({})", "error: Wrong arguments for overloaded function 'new_Shape'\n"
                                              "  Possible C/C++ prototypes are:\n"
                                              "    Shape::Shape()\n"
                                              "    Shape::Shape(double)\n"},
             });
}

// The second case calls the method through pcall with the object passed explicitly, showing that
// scripts can catch the error and receive the same bare message.
TEST_F(RuntimeTest, SystemExceptionsBecomeLuaErrorsWithoutPosition)
{
    ExpectCases(lua, {
                         {"return Testmod.Shape():Fail()", "error: index outside the shape"},
                         {"local ok, e = pcall(Testmod.Shape().Fail, Testmod.Shape())\nreturn ok, e",
                          "false, index outside the shape"},
                     });
}

// Reading an unknown name falls through to __getitem, but writing one is an error, and so is
// writing to a method's name. Methods belong to the class: Area taken from two different objects
// is the same function.
TEST_F(RuntimeTest, InstancesReadAndWriteThroughTheirClass)
{
    ExpectCases(lua,
                {
                    {"local s = Testmod.Shape(2)\ns.width = 5\nreturn s.width, s:Area()", "5.0, 25.0"},
                    {"local s = Testmod.Shape()\nreturn s.Nonexistent", "item Nonexistent"},
                    {"local s = Testmod.GetStaticShape()\nreturn s.Area == Testmod.Shape().Area", "true"},
                    {"local s = Testmod.Shape()\ns.Nonexistent = 1",
                     "error: t:2: Assignment not possible. No setter/member with this name. For custom "
                     "assignments implement __setitem method."},
                    {"local s = Testmod.Shape()\ns.Area = 1",
                     "error: t:2: Assignment not possible. No setter/member with this name. For custom "
                     "assignments implement __setitem method."},
                    // Getters and setters are called by the runtime: their messages carry no position.
                    {"local s = Testmod.Shape()\ns.width = 'wide'",
                     "error: Error in Shape::width_set (arg 2), expected 'double' got 'string'"},
                });
}

// The operators come from the base as well: a Square of width 2 plus a Shape of width 5 gives 7.
// The tostring result is cut to 28 characters, which ends it just before the address that differs
// from run to run.
TEST_F(RuntimeTest, DerivedClassesInheritMembersStaticsAndMetamethods)
{
    ExpectCases(
        lua,
        {
            {"local q = Testmod.Square()\nq.width = 3\nreturn q:Area(), q:Mark(), q.width", "9.0, 42.0, 3.0"},
            // The derived object's base part is reached through the pointer conversion.
            {"local q = Testmod.Square()\nq.width = 4\nreturn Testmod.WidthOf(q), Testmod.MarkOf(q)",
             "4.0, 42.0"},
            {"local q = Testmod.Square()\nq.width = 2\nreturn q + Testmod.Shape(5), #q", "7.0, 2.0"},
            {"return Testmod.Square().anything, tostring(Testmod.Square()):sub(1, 28)",
             "item anything, <userdata of type 'Square *'"},
            {"return Testmod.Square.KIND, Testmod.Square.SIDES, Testmod.Square.Count ~= nil", "3, 4, true"},
            {"return Testmod.Shape.SIDES", "nil"},
            {"return swig_type(Testmod.Square()), getmetatable(Testmod.Square())['.type']",
             "Square *, Square"},
        });
}

TEST_F(RuntimeTest, MembersResolveInTheLookupOrderWithAndWithoutAccessors)
{
    ExpectCases(
        lua,
        {
            // A class of methods only: a method, an unknown name and an item all as before.
            {"local c = Testmod.Counter()\nc:Add(2) c:Add(0.5)\nreturn c:Count(), c.Nothing, c[1], c.Count == "
             "Testmod.Counter().Count",
             "2.5, nil, nil, true"},
            {"return type(Testmod.Counter().__disown), type(Testmod.HiddenCounter().__disown)", "function, function"},
            // An accessor of the derived class comes before the method its base has under the name.
            {"local h = Testmod.HiddenCounter()\nh:Add(3)\nreturn h.Count, swig_type(h)", "30.0, HiddenCounter *"},
            // Methods inherited through the table, accessors and items of the base still reached.
            {"local q = Testmod.Square()\nreturn q:Mark(), q:Area(), q.width, q.corner", "42.0, 1.0, 1.0, item corner"},
            {"local c = Testmod.Counter()\nreturn c.Count(Testmod.Shape())",
             "error: t:2: Error in Counter_Count (arg 1), expected 'Counter *' got 'Shape *'"},
            {"local c = Testmod.Counter()\nreturn c.Count(nil)",
             "error: t:2: Error in Counter::Count (arg 1), expected 'Counter *' got 'nil'"},
            {"local c = Testmod.Counter()\nreturn c:Add('x')",
             "error: t:2: Error in Counter::Add (arg 2), expected 'double' got 'string'"},
        });
}

// Calling __gc by hand deletes the object while the script still holds its value, and every later
// use must fail instead of reading freed memory. Messages name the object's own type, so Area on a
// dead Square says 'Square *' although the method belongs to Shape.
TEST_F(RuntimeTest, AFinalizedObjectIsRefusedOnEveryPathOfUse)
{
    ExpectCases(
        lua,
        {
            {"local c = Testmod.Counter()\ngetmetatable(c).__gc(c)\nreturn c:Count()",
             "error: t:3: Error in Counter::Count (arg 1), the 'Counter *' object no longer exists"},
            {"local h = Testmod.HiddenCounter()\ngetmetatable(h).__gc(h)\nreturn h.Count",
             "error: Error in HiddenCounter::Count_get (arg 1), the 'HiddenCounter *' object no longer exists"},
            {"local s = Testmod.Shape()\ngetmetatable(s).__gc(s)\nreturn s:Area()",
             "error: t:3: Error in Shape::Area (arg 1), the 'Shape *' object no longer exists"},
            {"local s = Testmod.Shape()\ngetmetatable(s).__gc(s)\nreturn s.width",
             "error: Error in Shape::width_get (arg 1), the 'Shape *' object no longer exists"},
            {"local s = Testmod.Shape()\ngetmetatable(s).__gc(s)\nreturn s.corner",
             "error: Error in Shape::__getitem (arg 1), the 'Shape *' object no longer exists"},
            {"local q = Testmod.Square()\ngetmetatable(q).__gc(q)\nreturn q:Area()",
             "error: t:3: Error in Shape::Area (arg 1), the 'Square *' object no longer exists"},
        });
}

TEST_F(RuntimeTest, AnObjectOfARegistrationThatEndedStaysRefused)
{
    const char* use = "return kept.width";
    // There is no position in front because width is read by a getter, which the runtime calls
    // itself.
    const std::string refused = "error: Error in Shape::width_get (arg 1), the 'Shape *' object no longer exists";
    {
        // While this scope is open, the objects pushed for this address are tied to it, and they
        // are refused once it ends. The C++ object itself lives on, so the refusal comes from the
        // registration and not from the memory.
        const zpCLiveObjectScope live(&g_staticShape);
        ASSERT_EQ(lua.Run("kept = Testmod.GetStaticShape()\nreturn kept.width"), "1.0");
        // A registration inside another for the same object ends first.
        {
            const zpCLiveObjectScope inner(&g_staticShape);
            ASSERT_EQ(lua.Run("inner = Testmod.GetStaticShape()\nreturn inner.width"), "1.0");
        }
        // What counts is the registration that was current when the object was pushed. The inner
        // one has ended, so its object is refused although the outer one still covers the same
        // address.
        EXPECT_EQ(lua.Run("return inner.width"), refused);
        EXPECT_EQ(lua.Run(use), "1.0");
    }
    EXPECT_EQ(lua.Run(use), refused);
    // Registrations that come after, of another object and of the same address, do not revive it.
    Shape other;
    // Declared after the object it registers, so it is destroyed first and never outlives that
    // object.
    const zpCLiveObjectScope next(&other);
    EXPECT_EQ(lua.Run(use), refused);
    const zpCLiveObjectScope again(&g_staticShape);
    EXPECT_EQ(lua.Run(use), refused);
    // Only the old value stays refused. Pushing the same address again under the new registration
    // gives a usable object.
    EXPECT_EQ(lua.Run("return Testmod.GetStaticShape().width"), "1.0");
}

TEST_F(RuntimeTest, ScopesOpenAtOnceAfterOneEndedKeepTheirObjectsApart)
{
    // Declared outside the inner block because it is registered twice: once in a scope that ends
    // at once, and again below while another scope is open.
    Shape other;
    {
        // Its flag serves the next registration.
        const zpCLiveObjectScope ended(&other);
    }
    const zpCLiveObjectScope first(&g_staticShape);
    ASSERT_EQ(lua.Run("first = Testmod.GetStaticShape()\nreturn first.width"), "1.0");
    // Opened while the first scope still holds the reused flag, so it must get a different one. If
    // the two shared it, objects of one scope would depend on the life of the other.
    const zpCLiveObjectScope second(&other);
    EXPECT_EQ(lua.Run("return first.width"), "1.0");
}

TEST_F(RuntimeTest, DefaultToStringAndEqualityCompareTheSystemPointer)
{
    std::string text = lua.Run("return tostring(Testmod.GetStaticShape())");
    char expected[128];
    // The expected address is formatted with %p here as well, because its spelling differs between
    // platforms and can't be written as a constant.
    std::snprintf(expected, sizeof expected, "<userdata of type 'Shape *' at %p>",
                  static_cast<void*>(&g_staticShape));
    EXPECT_EQ(text, expected);
    // Each call pushes a new userdata, so equality has to compare the pointers inside. When one
    // side isn't an object, swig_equals returns no value at all instead of false, which is why the
    // case counts results with select.
    ExpectCases(lua, {
                         {"return Testmod.GetStaticShape() == Testmod.GetStaticShape()", "true"},
                         {"return Testmod.Shape() == Testmod.Shape()", "false"},
                         {"return swig_equals(Testmod.GetStaticShape(), Testmod.GetStaticShape())", "true"},
                         {"return select('#', swig_equals(Testmod.GetStaticShape(), 1))", "0"},
                         // Objects of a type without class have no metatable: only the same value is equal.
                         {"return Testmod.GetPlain() == Testmod.GetPlain(), getmetatable(Testmod.GetPlain())",
                          "false, nil"},
                         {"return swig_equals(Testmod.GetPlain(), Testmod.GetPlain())", "true"},
                     });
}

TEST_F(RuntimeTest, SwigTypeNamesObjectsAndLuaValues)
{
    ExpectCases(lua, {
                         {"return swig_type(Testmod.Shape())", "Shape *"},
                         {"return swig_type(42), swig_type(nil), swig_type('x'), swig_type({})",
                          "number, nil, string, table"},
                         {"return swig_type(io.stdout), swig_type(print), swig_type(true)",
                          "userdata (unknown type), function, boolean"},
                         {"return swig_type(coroutine.create(print))", "thread"},
                     });
}

TEST_F(RuntimeTest, OwnedObjectsAreDeletedOnceWhenCollected)
{
    // The second collection checks that an object already deleted isn't deleted again: two objects
    // must give a count of exactly 2.
    EXPECT_EQ(lua.Run("local a, b = Testmod.Shape(), Testmod.Square()\na, b = nil, nil\ncollectgarbage()\n"
                      "collectgarbage()"),
              "");
    EXPECT_EQ(g_destroyed, 2);
    // After __disown the value is still usable, but collection no longer deletes what it points
    // to. The object is kept in a global so that the host can fetch it below.
    EXPECT_EQ(lua.Run("local a = Testmod.Shape()\na:__disown()\nkept = a\na = nil\ncollectgarbage()"), "");
    EXPECT_EQ(g_destroyed, 2);
    EXPECT_EQ(lua.Run("return kept.width"), "1.0");
    // A disowned object is the host's to delete.
    lua_getglobal(lua.L(), "kept");
    // The stored pointer is untyped. Casting it to Shape is right only because this object was
    // created as a Shape; for a Square it would be the Square's address. The global still holds
    // the pointer afterwards and must not be used again.
    delete static_cast<Shape*>(ToObject(lua.L(), -1)->pointer);
    lua_pop(lua.L(), 1);
    EXPECT_EQ(g_destroyed, 3);
    // Objects handed out by operations are never deleted by the collector.
    EXPECT_EQ(lua.Run("local s = Testmod.GetStaticShape()\ns = nil\ncollectgarbage()"), "");
    EXPECT_EQ(g_destroyed, 3);
}

// Assigning to a variable with a setter calls the setter; any other name is stored in the module
// table itself, which is why rawget finds Extra and why even the constant ANSWER can be replaced.
// FromPrelude stays 43 afterwards, as it was computed once at opening.
TEST_F(RuntimeTest, NamespaceVariablesAndConstants)
{
    ExpectCases(
        lua, {
                 {"Testmod.Level = 7.9\nreturn Testmod.Level", "7.0"},
                 {"return Testmod.Version", "1.2"},
                 {"Testmod.Version = '9'", "error: This variable is immutable"},
                 {"return Testmod.Version", "1.2"},
                 {"Testmod.ANSWER = 1\nTestmod.Extra = 'x'\nreturn Testmod.ANSWER, rawget(Testmod, 'Extra')",
                  "1, x"},
                 {"return Testmod.FromPrelude", "43"},
                 {"return Testmod.Missing", "nil"},
             });
    // Checks the host's side: the script's assignment reached the C++ variable and didn't just put
    // a value into the module table.
    EXPECT_EQ(g_level, 7);
}

// A script can take the metamethods of a namespace or class table and call them itself, with any
// value where the table belongs: that is an error of the call, not a write through a non-table.
TEST_F(RuntimeTest, NamespaceMetamethodsCalledDirectlyCheckTheirTable)
{
    // The last two cases are accepted calls: a plain table is written directly, and calling __call
    // with the class table builds a Shape of width 2, whose area is 4.
    ExpectCases(lua,
                {
                    {"getmetatable(Testmod).__newindex(true, 'x', 1)",
                     "error: t:1: bad argument #1 to '__newindex' (table expected, got boolean)"},
                    {"getmetatable(Testmod.Shape).__newindex(5, 'x', 1)",
                     "error: t:1: bad argument #1 to '__newindex' (table expected, got number)"},
                    {"return getmetatable(Testmod).__index(Testmod.Shape(), 'Level')",
                     "error: t:1: bad argument #1 to '__index' (table expected, got userdata)"},
                    {"getmetatable(Testmod.Shape).__call()",
                     "error: t:1: bad argument #1 to '__call' (value expected)"},
                    {"local t = {}\ngetmetatable(Testmod).__newindex(t, 'x', 1)\nreturn rawget(t, 'x')", "1"},
                    {"return getmetatable(Testmod.Shape).__call(Testmod.Shape, 2):Area()", "4.0"},
                });
}

TEST_F(RuntimeTest, TypesAreFoundByNameOrAnyDisplayAlternative)
{
    lua_State* L = lua.L();
    // Lookup accepts the internal name or a display name. Spaces don't matter, so "Shape*" and "
    // Plain * " both match, and "int *" matches the second alternative of kPlainType.
    EXPECT_EQ(FindSwigType(L, "_p_Shape")->display, "Shape *");
    EXPECT_EQ(FindSwigType(L, "Shape*")->name, "_p_Shape");
    EXPECT_EQ(FindSwigType(L, "int *")->name, "_p_Plain");
    EXPECT_EQ(FindSwigType(L, " Plain * ")->name, "_p_Plain");
    try
    {
        FindSwigType(L, "Circle *");
        FAIL() << "no exception";
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_STREQ(e.what(), "Lua type for \"Circle *\" not found.");
    }
    // The module was never opened in this state, so the lookup fails with a different message from
    // the one for an unknown type name.
    zpLuaTest::LuaTestState bare;
    try
    {
        FindSwigType(bare.L(), "Shape *");
        FAIL() << "no exception";
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_STREQ(e.what(), "Loading Zephlon Lua module failed.");
    }
}

TEST_F(RuntimeTest, ObjectsPushedByTheHostAreNotOwned)
{
    lua_State* L = lua.L();
    auto* shape = new Shape();
    // The type is given by display name and looked up in the module opened in this state. The
    // script gets the object without ownership, so the host has to delete it.
    PushSwigObject(L, shape, "Shape *");
    lua_setglobal(L, "hosted");
    // A null pointer becomes nil instead of an object with nothing behind it.
    PushSwigObject(L, nullptr, "Shape *");
    EXPECT_TRUE(lua_isnil(L, -1));
    lua_pop(L, 1);
    EXPECT_EQ(lua.Run("hosted.width = 6\nreturn hosted:Area()"), "36.0");
    EXPECT_EQ(lua.Run("hosted = nil\ncollectgarbage()"), "");
    // Checked before the delete below, which would itself raise the count.
    EXPECT_EQ(g_destroyed, 0);
    delete shape;
    // An unknown type name throws a C++ exception straight to the host; this call isn't made under
    // RunProtected.
    EXPECT_THROW(PushSwigObject(L, &g_plainValue, "Circle *"), std::runtime_error);
}

TypeModule kBrokenTypes{"Broken", {}, {}};
// The constant is there to show that what was set up before the failing Lua code survives it.
ModuleDef kBrokenPrelude{&kBrokenTypes, {"Broken", {IntConst("ONE", 1)}}, "error('prelude failed')"};

TEST(RuntimePrelude, AFailingPreludeIsReportedAndOpeningGoesOn)
{
    zpLuaTest::LuaTestState lua;
    // Capturing has to begin before the module is opened, because the failure is reported on
    // stderr during opening.
    testing::internal::CaptureStderr();
    int status = RunProtected(
        lua.L(), [](lua_State* L, void*) { return OpenModule(L, kBrokenPrelude); }, nullptr, 2);
    std::string log = testing::internal::GetCapturedStderr();
    ASSERT_EQ(status, LUA_OK);
    // Only the end of the message is compared, since Lua puts the chunk's name and line in front
    // of it.
    EXPECT_NE(log.find("prelude failed\n"), std::string::npos) << log;
    // The same two tables are left as after a normal opening, so the caller needn't treat a failed
    // prelude differently.
    EXPECT_EQ(lua_gettop(lua.L()), 2);
    EXPECT_EQ(lua.Run("return Broken.ONE"), "1");
}

// Both states are opened from the same static descriptions, which the second opening must be able
// to use again. The tables are separate for each state: ANSWER set to 0 in the first is still 42
// in the second.
TEST(RuntimeTwoStates, SecondOpeningOnlyLinksAndKeepsStatesApart)
{
    zpLuaTest::LuaTestState first;
    zpLuaTest::LuaTestState second;
    ASSERT_EQ(RunProtected(first.L(), OpenTestModule, nullptr, 2), LUA_OK);
    ASSERT_EQ(RunProtected(second.L(), OpenTestModule, nullptr, 2), LUA_OK);
    // The module's opening leaves the global table and the module table on the stack.
    EXPECT_EQ(lua_gettop(first.L()), 2);
    EXPECT_TRUE(lua_istable(first.L(), 1));
    EXPECT_EQ(first.Run("Testmod.ANSWER = 0\nreturn Testmod.ANSWER"), "0");
    // Reading width on a Square also shows that inheritance and the pointer conversion work in the
    // state opened second.
    EXPECT_EQ(second.Run("return Testmod.ANSWER, Testmod.Square().width"), "42, 1.0");
}

} // namespace
