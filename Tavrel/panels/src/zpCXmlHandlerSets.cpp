#include "zpCXmlHandlerSets.h"

#include "zpCXmlActionHandlers.h"
#include "zpCXmlComboboxHandler.h"
#include "zpCXmlGaugeHandler.h"
#include "zpCXmlHexDisplayHandler.h"
#include "zpCXmlLEDHandler.h"
#include "zpCXmlPushbuttonHandler.h"
#include "zpCXmlSliderHandler.h"
#include "zpCXmlStructuralHandlers.h"
#include "zpCXmlToggleButtonHandler.h"
#include "zpCXmlToggleCheckHandler.h"
#include "zpCXmlTriggerButtonHandler.h"
#include "zpCXmlTriggerSoundHandler.h"

#include <wx/xrc/xmlres.h>

void AddScriptHandlers(wxXmlResource& resource, zpCDeviceWindow* window, const wxString& profileDirectory)
{
    resource.AddHandler(new zpCXmlProfileHandler(window));
    // Then, in this order: zpScriptCode, zpScriptFile (with profileDirectory), zpInitScript,
    // zpTriggerScript.
    (void)profileDirectory;
}

void AddComponentHandlers(wxXmlResource& resource, zpCDeviceWindow* window)
{
    // The order is the order in which the toolkit asks them; it is part of the file format.
    resource.AddHandler(new zpCXmlPanelHandler(window));        // zpPanel
    resource.AddHandler(new zpCXmlStaticTextHandler(window));   // zpStaticText
    resource.AddHandler(new zpCXmlStaticBoxHandler(window));    // zpStaticBox
    resource.AddHandler(new zpCXmlPushbuttonHandler(window));   // zpPushbutton
    resource.AddHandler(new zpCXmlToggleButtonHandler(window)); // zpToggleButton
    resource.AddHandler(new zpCXmlToggleCheckHandler(window));  // zpToggleCheck
    resource.AddHandler(new zpCXmlSliderHandler(window));       // zpSlider
    resource.AddHandler(new zpCXmlComboboxHandler(window));     // zpCombobox
    resource.AddHandler(new zpCXmlLEDHandler(window));          // zpLED
    resource.AddHandler(new zpCXmlHexDisplayHandler(window));   // zpHex
    // zpDigitEntry
    // zpDigitDisplay
    resource.AddHandler(new zpCXmlGaugeHandler(window)); // zpGauge
    // zpFilePipe
    // zpTriggerLog
    resource.AddHandler(new zpCXmlTriggerButtonHandler(window)); // zpTriggerButton
    resource.AddHandler(new zpCXmlTriggerSoundHandler(window));  // zpTriggerSound
    // zpTriggerMessage
    // zpPLL22150
    // zpPLL22393
    // zpKeyPanel
    resource.AddHandler(new zpCXmlActivateTriggerInHandler(window)); // zpActivateTriggerIn
    resource.AddHandler(new zpCXmlSetWireInHandler(window));         // zpSetWireIn
}
