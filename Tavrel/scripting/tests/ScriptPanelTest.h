#pragma once
// What the tests of a panel file's scripts share: the input tests' fixture on the script host of
// ScriptTestHost.h, which makes the panel module's engine for each load.
//
// Window tests: link `tavrel_scripting_test_support` and run under the toolkit's window-test
// main (Xvfb), with the scripting floor and what lies below it only.

#include "InputTest.h"
#include "ScriptTestHost.h"

#include <memory>

class ScriptPanelTest : public InputTest
{
protected:
    std::unique_ptr<PanelTestHost> MakeHost(wxWindow* parent, zpCTavrelMT device) override
    {
        return std::make_unique<ScriptTestHost>(parent, std::move(device));
    }
    ScriptTestHost* Host() const { return static_cast<ScriptTestHost*>(window); }
};
