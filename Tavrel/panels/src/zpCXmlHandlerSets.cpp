#include "zpCXmlHandlerSets.h"

#include "zpCXmlActionHandlers.h"
#include "zpCXmlGaugeHandler.h"
#include "zpCXmlHexDisplayHandler.h"
#include "zpCXmlLEDHandler.h"
#include "zpCXmlStructuralHandlers.h"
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
    resource.AddHandler(new zpCXmlPanelHandler(window));      // zpPanel
    resource.AddHandler(new zpCXmlStaticTextHandler(window)); // zpStaticText
    resource.AddHandler(new zpCXmlStaticBoxHandler(window));  // zpStaticBox
    // zpPushbutton
    // zpToggleButton
    // zpToggleCheck
    // zpSlider
    // zpCombobox
    resource.AddHandler(new zpCXmlLEDHandler(window));        // zpLED
    resource.AddHandler(new zpCXmlHexDisplayHandler(window)); // zpHex
    // zpDigitEntry
    // zpDigitDisplay
    resource.AddHandler(new zpCXmlGaugeHandler(window)); // zpGauge
    // zpFilePipe
    // zpTriggerLog
    // zpTriggerButton
    resource.AddHandler(new zpCXmlTriggerSoundHandler(window)); // zpTriggerSound
    // zpTriggerMessage
    // zpPLL22150
    // zpPLL22393
    // zpKeyPanel
    resource.AddHandler(new zpCXmlActivateTriggerInHandler(window)); // zpActivateTriggerIn
    resource.AddHandler(new zpCXmlSetWireInHandler(window));         // zpSetWireIn
}
