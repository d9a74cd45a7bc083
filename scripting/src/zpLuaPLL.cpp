// The clock-chip classes `PLL22150` and `PLL22393` of the device module: each method forwards to
// one operation of the device layer's model.

#include "zpLuaZephlon.h"

#include "zpCPLL22150.h"
#include "zpCPLL22393.h"

#include <cstring>

namespace zpZephlon
{

using namespace zpLua;

namespace
{

// The qualified and the script-level name of a method.
#define PLL22150_NAMES(method) "zpCPLL22150::" #method, "PLL22150_" #method
// The macro expands to two arguments, comma included: PLL22393_NAMES(GetPLLP) gives
// "zpCPLL22393::GetPLLP", "PLL22393_GetPLLP", the first two members of an Operation. The method
// name is only turned into text here, so a misspelling still compiles; what the compiler checks is
// the call inside the lambda.
#define PLL22393_NAMES(method) "zpCPLL22393::" #method, "PLL22393_" #method

// kInt and kDouble are of the same kind and differ only in the type text. What turns the script's
// number into the C++ type is the accessor the lambda picks, a.Int32 or a.Number, so a parameter
// and its accessor have to be changed together.
const Param kInt{Kind::Number, "int"};
const Param kDouble{Kind::Number, "double"};
const Param kBool{Kind::Boolean, "bool"};

// Programming images are pointer values of 8-bit elements, the one a script has being a reset
// profile's `padBytes2`, which holds more than either image.
template <class Image> Image ImageFrom(const Args& a)
{
    Image image;
    // The length comes from the image type alone: the pointer in argument 2 brings none along, so
    // at least image.size() bytes must lie behind it. The elements are 8 bits wide, so the element
    // count is also the byte count.
    std::memcpy(image.data(), a.Get<uint8_t>(2), image.size());
    return image;
}

// The counterpart of ImageFrom: it overwrites the first image.size() bytes behind argument 2 and
// leaves the rest of the script's array as it was. The image type is deduced from the argument, so
// the length follows the chip.
template <class Image> void ImageTo(const Args& a, const Image& image)
{
    std::memcpy(a.Get<uint8_t>(2), image.data(), image.size());
}

// --- PLL22150 --------------------------------------------------------------------------------------

const Param k150Self{Kind::Self, "zpCPLL22150 *", &kPLL22150Type};
// Differs from k150Self only in the type text, so that a message about a reading method shows the
// const signature. The kind and the accepted class are the same for both.
const Param k150ConstSelf{Kind::Self, "zpCPLL22150 const *", &kPLL22150Type};
// The text names the image type, but the value accepted is a byte pointer. That is the type the
// Bytes fields of the records carry, which is how `padBytes2` can be passed here.
const Param k150ImageOut{Kind::Self, "zpTPLL22150ProgramInfo", &kBytePointerType};
const Param k150ImageIn{Kind::Self, "zpTPLL22150ProgramInfo const", &kBytePointerType};
// Enumerators travel as plain numbers: a script passes one of the ClkSrc_ constants of the class
// table, and the lambda casts the 32-bit integer back to the enum.
const Param k150ClockSource{Kind::Number, "zpCPLL22150::ClockSource"};
const Param k150DividerSource{Kind::Number, "zpCPLL22150::DividerSource"};

// Arguments count from 1 and the object is the first, so a method's own arguments start at 2 in
// the lambdas below.
zpCPLL22150* PLL150(const Args& a)
{
    return a.Get<zpCPLL22150>(1);
}

const Operation k150New{PLL22150_NAMES(zpCPLL22150), {}, 0, 0, [](Args& a) {
                            // The final true hands the new object over to the Lua side, and no
                            // pointer is kept here. It is freed through the delete function of
                            // kPLL22150Class, which therefore has to cast to this same type.
                            a.PushObject(new zpCPLL22150(), kPLL22150Type, true);
                        }};
const Operation k150GetCrystalLoad{PLL22150_NAMES(GetCrystalLoad), {k150ConstSelf}, 1, 1, [](Args& a) {
                                       a.PushNumber(PLL150(a)->GetCrystalLoad());
                                   }};
const Operation k150GetDiv1Divider{PLL22150_NAMES(GetDiv1Divider), {k150ConstSelf}, 1, 1, [](Args& a) {
                                       a.PushNumber(PLL150(a)->GetDiv1Divider());
                                   }};
const Operation k150GetDiv2Divider{PLL22150_NAMES(GetDiv2Divider), {k150ConstSelf}, 1, 1, [](Args& a) {
                                       a.PushNumber(PLL150(a)->GetDiv2Divider());
                                   }};
const Operation k150GetDiv1Source{PLL22150_NAMES(GetDiv1Source), {k150ConstSelf}, 1, 1, [](Args& a) {
                                      // The source is pushed as its number, for the script to
                                      // compare with DivSrc_Ref and DivSrc_VCO. GetOutputSource
                                      // does the same for the ClkSrc_ constants.
                                      a.PushNumber(PLL150(a)->GetDiv1Source());
                                  }};
const Operation k150GetDiv2Source{PLL22150_NAMES(GetDiv2Source), {k150ConstSelf}, 1, 1, [](Args& a) {
                                      a.PushNumber(PLL150(a)->GetDiv2Source());
                                  }};
const Operation k150GetOutputFrequency{
    PLL22150_NAMES(GetOutputFrequency), {k150ConstSelf, kInt}, 2, 2, [](Args& a) {
        // The output number goes to the model as given; this layer does not check its range. The
        // same holds for the other methods that take an output or a PLL number.
        a.PushNumber(PLL150(a)->GetOutputFrequency(a.Int32(2)));
    }};
const Operation k150GetOutputSource{
    PLL22150_NAMES(GetOutputSource), {k150ConstSelf, kInt}, 2, 2, [](Args& a) {
        a.PushNumber(PLL150(a)->GetOutputSource(a.Int32(2)));
    }};
const Operation k150GetProgrammingInfo{PLL22150_NAMES(GetProgrammingInfo),
                                       {k150ConstSelf, k150ImageOut},
                                       2,
                                       2,
                                       [](Args& a)
                                       {
                                           // The image starts zeroed, so a byte the model leaves
                                           // unwritten reaches the script as 0 and not as stack
                                           // garbage.
                                           zpTPLL22150ProgramInfo image{};
                                           // The model fills the local image first and the
                                           // script's bytes are written afterwards. If the call
                                           // throws, the script's array is still unchanged.
                                           PLL150(a)->GetProgrammingInfo(image);
                                           ImageTo(a, image);
                                       }};
const Operation k150GetReference{PLL22150_NAMES(GetReference), {k150ConstSelf}, 1, 1, [](Args& a) {
                                     a.PushNumber(PLL150(a)->GetReference());
                                 }};
const Operation k150GetVCOFrequency{PLL22150_NAMES(GetVCOFrequency), {k150ConstSelf}, 1, 1, [](Args& a) {
                                        a.PushNumber(PLL150(a)->GetVCOFrequency());
                                    }};
const Operation k150GetVCOP{
    PLL22150_NAMES(GetVCOP), {k150ConstSelf}, 1, 1, [](Args& a) { a.PushNumber(PLL150(a)->GetVCOP()); }};
const Operation k150GetVCOQ{
    PLL22150_NAMES(GetVCOQ), {k150ConstSelf}, 1, 1, [](Args& a) { a.PushNumber(PLL150(a)->GetVCOQ()); }};
const Operation k150InitFromProgrammingInfo{
    PLL22150_NAMES(InitFromProgrammingInfo), {k150Self, k150ImageIn}, 2, 2, [](Args& a) {
        // The image type is named explicitly because nothing in the arguments of ImageFrom tells
        // it. The model works on a local copy, not on the script's array.
        PLL150(a)->InitFromProgrammingInfo(ImageFrom<zpTPLL22150ProgramInfo>(a));
    }};
const Operation k150IsExternalOscillatorEnabled{
    PLL22150_NAMES(IsExternalOscillatorEnabled), {k150ConstSelf}, 1, 1, [](Args& a) {
        a.PushBoolean(PLL150(a)->IsExternalOscillatorEnabled());
    }};
const Operation k150IsOutputEnabled{
    PLL22150_NAMES(IsOutputEnabled), {k150ConstSelf, kInt}, 2, 2, [](Args& a) {
        a.PushBoolean(PLL150(a)->IsOutputEnabled(a.Int32(2)));
    }};
const Operation k150SetCrystalLoad{PLL22150_NAMES(SetCrystalLoad), {k150Self, kDouble}, 2, 2, [](Args& a) {
                                       // Nothing is pushed, so the script gets no result. The
                                       // PLL22393 method of the same name does push a success
                                       // flag, so the two chips are not interchangeable in a
                                       // script that tests the result.
                                       PLL150(a)->SetCrystalLoad(a.Number(2));
                                   }};
const Operation k150SetReference{PLL22150_NAMES(SetReference), {k150Self, kDouble, kBool}, 3, 3, [](Args& a) {
                                     PLL150(a)->SetReference(a.Number(2), a.Boolean(3));
                                 }};
const Operation k150SetDiv1{PLL22150_NAMES(SetDiv1), {k150Self, k150DividerSource, kInt}, 3, 3, [](Args& a) {
                                // The source comes before the divider here, while SetOutputSource
                                // takes the output number first and its source last. The positions
                                // in the parameter list and the indexes in the lambda must agree:
                                // 2 is the source, 3 the divider.
                                PLL150(a)->SetDiv1(static_cast<zpCPLL22150::DividerSource>(a.Int32(2)),
                                                   a.Int32(3));
                            }};
const Operation k150SetDiv2{PLL22150_NAMES(SetDiv2), {k150Self, k150DividerSource, kInt}, 3, 3, [](Args& a) {
                                PLL150(a)->SetDiv2(static_cast<zpCPLL22150::DividerSource>(a.Int32(2)),
                                                   a.Int32(3));
                            }};
const Operation k150SetOutputSource{
    PLL22150_NAMES(SetOutputSource), {k150Self, kInt, k150ClockSource}, 3, 3, [](Args& a) {
        PLL150(a)->SetOutputSource(a.Int32(2), static_cast<zpCPLL22150::ClockSource>(a.Int32(3)));
    }};
const Operation k150SetOutputEnable{
    PLL22150_NAMES(SetOutputEnable), {k150Self, kInt, kBool}, 3, 3, [](Args& a) {
        PLL150(a)->SetOutputEnable(a.Int32(2), a.Boolean(3));
    }};
const Operation k150SetVCOParameters{
    PLL22150_NAMES(SetVCOParameters), {k150Self, kInt, kInt}, 3, 3, [](Args& a) {
        // Of the setters of this chip, this is the one that reports back: the model's boolean goes
        // to the script, which has to test it, since a false raises no error here.
        a.PushBoolean(PLL150(a)->SetVCOParameters(a.Int32(2), a.Int32(3)));
    }};

// --- PLL22393 --------------------------------------------------------------------------------------

const Param k393Self{Kind::Self, "zpCPLL22393 *", &kPLL22393Type};
const Param k393ConstSelf{Kind::Self, "zpCPLL22393 const *", &kPLL22393Type};
const Param k393ImageOut{Kind::Self, "zpTPLL22393ProgramInfo", &kBytePointerType};
const Param k393ImageIn{Kind::Self, "zpTPLL22393ProgramInfo const", &kBytePointerType};
// Kept apart from k150ClockSource because the enums are distinct types with their own constants. A
// script should take the value from the table of the class it is calling, even for ClkSrc_Ref,
// which both define.
const Param k393ClockSource{Kind::Number, "zpCPLL22393::ClockSource"};

zpCPLL22393* PLL393(const Args& a)
{
    return a.Get<zpCPLL22393>(1);
}

const Operation k393New{PLL22393_NAMES(zpCPLL22393), {}, 0, 0, [](Args& a) {
                            a.PushObject(new zpCPLL22393(), kPLL22393Type, true);
                        }};
const Operation k393GetCrystalLoad{PLL22393_NAMES(GetCrystalLoad), {k393ConstSelf}, 1, 1, [](Args& a) {
                                       a.PushNumber(PLL393(a)->GetCrystalLoad());
                                   }};
const Operation k393GetOutputDivider{
    PLL22393_NAMES(GetOutputDivider), {k393ConstSelf, kInt}, 2, 2, [](Args& a) {
        a.PushNumber(PLL393(a)->GetOutputDivider(a.Int32(2)));
    }};
const Operation k393GetOutputFrequency{
    PLL22393_NAMES(GetOutputFrequency), {k393ConstSelf, kInt}, 2, 2, [](Args& a) {
        a.PushNumber(PLL393(a)->GetOutputFrequency(a.Int32(2)));
    }};
const Operation k393GetOutputSource{
    PLL22393_NAMES(GetOutputSource), {k393ConstSelf, kInt}, 2, 2, [](Args& a) {
        a.PushNumber(PLL393(a)->GetOutputSource(a.Int32(2)));
    }};
const Operation k393GetPLLFrequency{
    PLL22393_NAMES(GetPLLFrequency), {k393ConstSelf, kInt}, 2, 2, [](Args& a) {
        // The number selects a PLL here, not an output. Both kinds of selector are declared as
        // kInt, so mixing them up in a script is not caught by the argument check.
        a.PushNumber(PLL393(a)->GetPLLFrequency(a.Int32(2)));
    }};
const Operation k393GetPLLP{PLL22393_NAMES(GetPLLP), {k393ConstSelf, kInt}, 2, 2, [](Args& a) {
                                a.PushNumber(PLL393(a)->GetPLLP(a.Int32(2)));
                            }};
const Operation k393GetPLLQ{PLL22393_NAMES(GetPLLQ), {k393ConstSelf, kInt}, 2, 2, [](Args& a) {
                                a.PushNumber(PLL393(a)->GetPLLQ(a.Int32(2)));
                            }};
const Operation k393GetProgrammingInfo{PLL22393_NAMES(GetProgrammingInfo),
                                       {k393ConstSelf, k393ImageOut},
                                       2,
                                       2,
                                       [](Args& a)
                                       {
                                           // Same sequence as for the PLL22150, but with this
                                           // chip's image type, from which ImageTo takes the
                                           // number of bytes to write.
                                           zpTPLL22393ProgramInfo image{};
                                           PLL393(a)->GetProgrammingInfo(image);
                                           ImageTo(a, image);
                                       }};
const Operation k393GetReference{PLL22393_NAMES(GetReference), {k393ConstSelf}, 1, 1, [](Args& a) {
                                     a.PushNumber(PLL393(a)->GetReference());
                                 }};
const Operation k393InitFromProgrammingInfo{
    PLL22393_NAMES(InitFromProgrammingInfo), {k393Self, k393ImageIn}, 2, 2, [](Args& a) {
        PLL393(a)->InitFromProgrammingInfo(ImageFrom<zpTPLL22393ProgramInfo>(a));
    }};
const Operation k393IsPLLEnabled{PLL22393_NAMES(IsPLLEnabled), {k393ConstSelf, kInt}, 2, 2, [](Args& a) {
                                     a.PushBoolean(PLL393(a)->IsPLLEnabled(a.Int32(2)));
                                 }};
const Operation k393IsOutputEnabled{
    PLL22393_NAMES(IsOutputEnabled), {k393ConstSelf, kInt}, 2, 2, [](Args& a) {
        a.PushBoolean(PLL393(a)->IsOutputEnabled(a.Int32(2)));
    }};
const Operation k393SetCrystalLoad{PLL22393_NAMES(SetCrystalLoad), {k393Self, kDouble}, 2, 2, [](Args& a) {
                                       a.PushBoolean(PLL393(a)->SetCrystalLoad(a.Number(2)));
                                   }};
const Operation k393SetOutputEnable{
    PLL22393_NAMES(SetOutputEnable), {k393Self, kInt, kBool}, 3, 3, [](Args& a) {
        // Enabling an output pushes nothing, unlike setting its divider or its source, where the
        // model's boolean is passed on.
        PLL393(a)->SetOutputEnable(a.Int32(2), a.Boolean(3));
    }};
const Operation k393SetOutputDivider{
    PLL22393_NAMES(SetOutputDivider), {k393Self, kInt, kInt}, 3, 3, [](Args& a) {
        a.PushBoolean(PLL393(a)->SetOutputDivider(a.Int32(2), a.Int32(3)));
    }};
const Operation k393SetOutputSource{
    PLL22393_NAMES(SetOutputSource), {k393Self, kInt, k393ClockSource}, 3, 3, [](Args& a) {
        // The boolean is the model's answer to the pair of output and source. The PLL22150
        // counterpart returns nothing.
        a.PushBoolean(
            PLL393(a)->SetOutputSource(a.Int32(2), static_cast<zpCPLL22393::ClockSource>(a.Int32(3))));
    }};
// One of two operations under the same names. This one takes five arguments with the object, so
// the script states the enable flag itself; the four-argument one below leaves it out.
const Operation k393SetPLLParametersEnable{
    PLL22393_NAMES(SetPLLParameters), {k393Self, kInt, kInt, kInt, kBool}, 5, 5, [](Args& a) {
        a.PushBoolean(PLL393(a)->SetPLLParameters(a.Int32(2), a.Int32(3), a.Int32(4), a.Boolean(5)));
    }};
const Operation k393SetPLLParameters{
    PLL22393_NAMES(SetPLLParameters), {k393Self, kInt, kInt, kInt}, 4, 4, [](Args& a) {
        // The three-argument C++ call is made as it is, so whatever the model does about enabling
        // in that case stays its own decision and is not repeated here as a default.
        a.PushBoolean(PLL393(a)->SetPLLParameters(a.Int32(2), a.Int32(3), a.Int32(4)));
    }};
// The candidates accept exactly five and exactly four arguments, so the argument count alone tells
// them apart. The signatures in the last list are plain text and have to be kept in step with the
// operations by hand.
const Overload k393SetPLLParametersOverload{
    "PLL22393_SetPLLParameters",
    {&k393SetPLLParametersEnable, &k393SetPLLParameters},
    {"zpCPLL22393::SetPLLParameters(int,int,int,bool)", "zpCPLL22393::SetPLLParameters(int,int,int)"}};
const Operation k393SetPLLLF{PLL22393_NAMES(SetPLLLF), {k393Self, kInt, kInt}, 3, 3, [](Args& a) {
                                 // The PLL number comes first and the value second, as in the
                                 // other PLL setters, and the model's boolean is returned.
                                 a.PushBoolean(PLL393(a)->SetPLLLF(a.Int32(2), a.Int32(3)));
                             }};
const Operation k393SetReference{PLL22393_NAMES(SetReference), {k393Self, kDouble}, 2, 2, [](Args& a) {
                                     // Takes the frequency value alone, without the boolean that
                                     // the PLL22150 method requires as a third argument, and
                                     // pushes no result.
                                     PLL393(a)->SetReference(a.Number(2));
                                 }};

#undef PLL22150_NAMES
#undef PLL22393_NAMES

} // namespace

// A method becomes reachable from scripts only by being listed here; defining its Operation is not
// enough. The members are positional: the three empty lists after the methods hold their places so
// that the constants end up in the last member. The delete function receives a void pointer and
// must cast it to the type that k150New creates.
const ClassDef kPLL22150Class{
    "PLL22150",
    &kPLL22150Type,
    Fn("PLL22150", k150New),
    [](void* pll) { delete static_cast<zpCPLL22150*>(pll); },
    {Fn("GetCrystalLoad", k150GetCrystalLoad),
     Fn("GetDiv1Divider", k150GetDiv1Divider),
     Fn("GetDiv2Divider", k150GetDiv2Divider),
     Fn("GetDiv1Source", k150GetDiv1Source),
     Fn("GetDiv2Source", k150GetDiv2Source),
     Fn("GetOutputFrequency", k150GetOutputFrequency),
     Fn("GetOutputSource", k150GetOutputSource),
     Fn("GetProgrammingInfo", k150GetProgrammingInfo),
     Fn("GetReference", k150GetReference),
     Fn("GetVCOFrequency", k150GetVCOFrequency),
     Fn("GetVCOP", k150GetVCOP),
     Fn("GetVCOQ", k150GetVCOQ),
     Fn("InitFromProgrammingInfo", k150InitFromProgrammingInfo),
     Fn("IsExternalOscillatorEnabled", k150IsExternalOscillatorEnabled),
     Fn("IsOutputEnabled", k150IsOutputEnabled),
     Fn("SetCrystalLoad", k150SetCrystalLoad),
     Fn("SetReference", k150SetReference),
     Fn("SetDiv1", k150SetDiv1),
     Fn("SetDiv2", k150SetDiv2),
     Fn("SetOutputSource", k150SetOutputSource),
     Fn("SetOutputEnable", k150SetOutputEnable),
     Fn("SetVCOParameters", k150SetVCOParameters)},
    {},
    {},
    {},
    {nullptr,
     {IntConst("ClkSrc_Ref", zpCPLL22150::ClkSrc_Ref),
      IntConst("ClkSrc_Div1ByN", zpCPLL22150::ClkSrc_Div1ByN),
      IntConst("ClkSrc_Div1By2", zpCPLL22150::ClkSrc_Div1By2),
      IntConst("ClkSrc_Div1By3", zpCPLL22150::ClkSrc_Div1By3),
      IntConst("ClkSrc_Div2ByN", zpCPLL22150::ClkSrc_Div2ByN),
      IntConst("ClkSrc_Div2By2", zpCPLL22150::ClkSrc_Div2By2),
      IntConst("ClkSrc_Div2By4", zpCPLL22150::ClkSrc_Div2By4),
      IntConst("DivSrc_Ref", zpCPLL22150::DivSrc_Ref), IntConst("DivSrc_VCO", zpCPLL22150::DivSrc_VCO)}}};

// Laid out like kPLL22150Class. SetPLLParameters is the one method bound to an Overload, so both
// of its forms share a single script name. Each constant takes its value from the C++ enum, so a
// renumbering there needs no change here.
const ClassDef kPLL22393Class{
    "PLL22393",
    &kPLL22393Type,
    Fn("PLL22393", k393New),
    [](void* pll) { delete static_cast<zpCPLL22393*>(pll); },
    {Fn("GetCrystalLoad", k393GetCrystalLoad), Fn("GetOutputDivider", k393GetOutputDivider),
     Fn("GetOutputFrequency", k393GetOutputFrequency), Fn("GetOutputSource", k393GetOutputSource),
     Fn("GetPLLFrequency", k393GetPLLFrequency), Fn("GetPLLP", k393GetPLLP), Fn("GetPLLQ", k393GetPLLQ),
     Fn("GetProgrammingInfo", k393GetProgrammingInfo), Fn("GetReference", k393GetReference),
     Fn("InitFromProgrammingInfo", k393InitFromProgrammingInfo), Fn("IsPLLEnabled", k393IsPLLEnabled),
     Fn("IsOutputEnabled", k393IsOutputEnabled), Fn("SetCrystalLoad", k393SetCrystalLoad),
     Fn("SetOutputEnable", k393SetOutputEnable), Fn("SetOutputDivider", k393SetOutputDivider),
     Fn("SetOutputSource", k393SetOutputSource), Fn("SetPLLParameters", k393SetPLLParametersOverload),
     Fn("SetPLLLF", k393SetPLLLF), Fn("SetReference", k393SetReference)},
    {},
    {},
    {},
    {nullptr,
     {IntConst("ClkSrc_Ref", zpCPLL22393::ClkSrc_Ref), IntConst("ClkSrc_PLL0_0", zpCPLL22393::ClkSrc_PLL0_0),
      IntConst("ClkSrc_PLL0_180", zpCPLL22393::ClkSrc_PLL0_180),
      IntConst("ClkSrc_PLL1_0", zpCPLL22393::ClkSrc_PLL1_0),
      IntConst("ClkSrc_PLL1_180", zpCPLL22393::ClkSrc_PLL1_180),
      IntConst("ClkSrc_PLL2_0", zpCPLL22393::ClkSrc_PLL2_0),
      IntConst("ClkSrc_PLL2_180", zpCPLL22393::ClkSrc_PLL2_180)}}};

} // namespace zpZephlon
