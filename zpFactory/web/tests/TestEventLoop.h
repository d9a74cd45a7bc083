#pragma once
// The event loop of the tests without a display: an application object whose queued calls
// the tests run on the test's own thread, which stands for the GUI thread.

#include <chrono>
#include <functional>
#include <memory>

#include "zpFactory/resultposter.h"

namespace TestEventLoop
{

// Runs the queued calls until the predicate holds or the time is up; returns the predicate's
// last answer. Waits for new calls between rounds instead of spinning.
bool RunUntil(const std::function<bool()>& predicate,
              std::chrono::milliseconds timeout = std::chrono::seconds(10));
// Runs the calls queued so far.
void RunPending();
// A poster that queues its calls for RunUntil and RunPending.
std::shared_ptr<zpFactory::ResultPoster> Poster();

} // namespace TestEventLoop
