// The panel, control and component classes: their names, types and bases, so that components
// reach their callbacks as objects of the right class. Their methods are added to these
// definitions as the panel module grows.

#include "zpLuaZephlonUI.h"

namespace zpZephlonUI
{

using namespace zpLua;

const ClassDef kPanelClass{"Panel", &kPanelType};
const ClassDef kControlClass{"Control", &kControlType};

#define ZP_COMPONENT_CLASS(variable, name, type, base)                                                       \
    const ClassDef variable                                                                                  \
    {                                                                                                        \
        name, &type, {}, nullptr, {}, {}, {},                                                                \
        {                                                                                                    \
            &base                                                                                            \
        }                                                                                                    \
    }

ZP_COMPONENT_CLASS(kPushbuttonClass, "Pushbutton", kPushbuttonType, kControlType);
ZP_COMPONENT_CLASS(kTriggerButtonClass, "TriggerButton", kTriggerButtonType, kControlType);
ZP_COMPONENT_CLASS(kToggleButtonClass, "ToggleButton", kToggleButtonType, kControlType);
ZP_COMPONENT_CLASS(kDigitEntryBaseClass, "DigitEntryBase", kDigitEntryBaseType, kControlType);
ZP_COMPONENT_CLASS(kDigitDisplayClass, "DigitDisplay", kDigitDisplayType, kDigitEntryBaseType);
ZP_COMPONENT_CLASS(kHexDisplayClass, "HexDisplay", kHexDisplayType, kControlType);
ZP_COMPONENT_CLASS(kGaugeClass, "Gauge", kGaugeType, kControlType);
ZP_COMPONENT_CLASS(kSliderClass, "Slider", kSliderType, kControlType);
ZP_COMPONENT_CLASS(kComboboxClass, "Combobox", kComboboxType, kControlType);
ZP_COMPONENT_CLASS(kDigitEntryClass, "DigitEntry", kDigitEntryType, kDigitEntryBaseType);
ZP_COMPONENT_CLASS(kToggleCheckClass, "ToggleCheck", kToggleCheckType, kControlType);
ZP_COMPONENT_CLASS(kTriggerLogClass, "TriggerLog", kTriggerLogType, kControlType);
ZP_COMPONENT_CLASS(kMessageLogClass, "MessageLog", kMessageLogType, kControlType);
ZP_COMPONENT_CLASS(kKeyPanelClass, "KeyPanel", kKeyPanelType, kControlType);

#undef ZP_COMPONENT_CLASS

// The label alignments are class constants of `LED` as well as module constants.
const ClassDef kLEDClass{"LED",
                         &kLEDType,
                         {},
                         nullptr,
                         {},
                         {},
                         {},
                         {&kControlType},
                         {"LED",
                          {IntConst("AlignLeft", 0), IntConst("AlignRight", 1), IntConst("AlignTop", 2),
                           IntConst("AlignBottom", 3)}}};

} // namespace zpZephlonUI
