#pragma once
// Where the script callback of a panel component reports its failure instead of raising it: a
// callback of a display component fails on every update, and each failure raised would bring
// another error box; a callback the user started by a click, a key or a choice fails once for
// each of them. The window that loaded the panel file implements it.

#include <string>

class zpCScriptFailureReport
{
public:
    virtual ~zpCScriptFailureReport() = default;
    // The callback `function` failed with `error` (UTF-8); called on the GUI thread while the
    // component's callback runs, so it must not show a modal window there and then.
    virtual void ReportCallbackFailure(const std::string& function, const std::string& error) = 0;
    // The same for a callback the user started: every such failure is the user's to see. Reports
    // that keep no bound take it as any other failure.
    virtual void ReportActionCallbackFailure(const std::string& function, const std::string& error)
    {
        ReportCallbackFailure(function, error);
    }
    // False for a callback the user stopped while it ran: it is not called again, so a display
    // callback that never returns cannot hold the window at every update.
    virtual bool MayRunCallback(const std::string& function) const = 0;
};
