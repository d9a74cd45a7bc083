/*
 * Fills an XML resource object with the handlers that turn profile elements into scripts and panel
 * components. One function adds the profile and script handlers, the other the panel with its
 * controls, triggers, clock chips and actions. For each node the toolkit walks the list and uses
 * the first handler whose CanHandle accepts it, so an element class that no added handler accepts
 * cannot be loaded.
 */
#include "zpCXmlHandlerSets.h"

#include "zpCXmlActionHandlers.h"
#include "zpCXmlComboboxHandler.h"
#include "zpCXmlDigitDisplayHandler.h"
#include "zpCXmlDigitEntryHandler.h"
#include "zpCXmlFilePipeHandler.h"
#include "zpCXmlGaugeHandler.h"
#include "zpCXmlHexDisplayHandler.h"
#include "zpCXmlKeyPanelHandler.h"
#include "zpCXmlLEDHandler.h"
#include "zpCXmlPll22150Handler.h"
#include "zpCXmlPll22393Handler.h"
#include "zpCXmlPushbuttonHandler.h"
#include "zpCXmlScriptHandlers.h"
#include "zpCXmlSliderHandler.h"
#include "zpCXmlStructuralHandlers.h"
#include "zpCXmlToggleButtonHandler.h"
#include "zpCXmlToggleCheckHandler.h"
#include "zpCXmlTriggerButtonHandler.h"
#include "zpCXmlTriggerLogHandler.h"
#include "zpCXmlTriggerMessageHandler.h"
#include "zpCXmlTriggerSoundHandler.h"

#include <wx/xrc/xmlres.h>

// The resource takes ownership of the handlers and deletes them, so no pointer is kept or freed
// here.
void AddScriptHandlers(wxXmlResource& resource, zpCProfileHost* window, const wxString& profileDirectory)
{
    resource.AddHandler(new zpCXmlProfileHandler(window));
    resource.AddHandler(new zpCXmlScriptCodeHandler(window));                   // zpScriptCode
    // Only this handler is given the profile directory; the others in this function get the window
    // alone.
    resource.AddHandler(new zpCXmlScriptFileHandler(window, profileDirectory)); // zpScriptFile
    resource.AddHandler(new zpCXmlInitScriptHandler(window));                   // zpInitScript
    resource.AddHandler(new zpCXmlTriggerScriptHandler(window));                // zpTriggerScript
}

// A new component needs its handler added here as well as a CanHandle that matches its class name.
// Ownership passes to the resource, as in AddScriptHandlers.
void AddComponentHandlers(wxXmlResource& resource, zpCProfileHost* window)
{
    // The order is the order in which the toolkit asks them; it is part of the file format.
    resource.AddHandler(new zpCXmlPanelHandler(window));             // zpPanel
    resource.AddHandler(new zpCXmlStaticTextHandler(window));        // zpStaticText
    resource.AddHandler(new zpCXmlStaticBoxHandler(window));         // zpStaticBox
    resource.AddHandler(new zpCXmlPushbuttonHandler(window));        // zpPushbutton
    resource.AddHandler(new zpCXmlToggleButtonHandler(window));      // zpToggleButton
    resource.AddHandler(new zpCXmlToggleCheckHandler(window));       // zpToggleCheck
    resource.AddHandler(new zpCXmlSliderHandler(window));            // zpSlider
    resource.AddHandler(new zpCXmlComboboxHandler(window));          // zpCombobox
    resource.AddHandler(new zpCXmlLEDHandler(window));               // zpLED
    resource.AddHandler(new zpCXmlHexDisplayHandler(window));        // zpHex
    resource.AddHandler(new zpCXmlDigitEntryHandler(window));        // zpDigitEntry
    resource.AddHandler(new zpCXmlDigitDisplayHandler(window));      // zpDigitDisplay
    resource.AddHandler(new zpCXmlGaugeHandler(window));             // zpGauge
    resource.AddHandler(new zpCXmlFilePipeHandler(window));          // zpFilePipe
    resource.AddHandler(new zpCXmlTriggerLogHandler(window));        // zpTriggerLog
    resource.AddHandler(new zpCXmlTriggerButtonHandler(window));     // zpTriggerButton
    resource.AddHandler(new zpCXmlTriggerSoundHandler(window));      // zpTriggerSound
    resource.AddHandler(new zpCXmlTriggerMessageHandler(window));    // zpTriggerMessage
    // This handler returns null even on success: it programs the chip directly or leaves a button
    // as a child of the panel, so a null result does not by itself mean failure.
    resource.AddHandler(new zpCXmlPll22150Handler(window));          // zpPLL22150
    resource.AddHandler(new zpCXmlPll22393Handler(window));          // zpPLL22393
    // Null is the normal result here too, and the component is registered without a window
    // pointer.
    resource.AddHandler(new zpCXmlKeyPanelHandler(window));          // zpKeyPanel
    resource.AddHandler(new zpCXmlActivateTriggerInHandler(window)); // zpActivateTriggerIn
    resource.AddHandler(new zpCXmlSetWireInHandler(window));         // zpSetWireIn
}
