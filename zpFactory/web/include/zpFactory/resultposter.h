#pragma once
// Where the web-service client delivers what its requests bring: the client's requests end on
// threads of the HTTP library, and every result, progress step and failure is handed to a poster,
// which runs it on the thread of whoever asked (the windows' thread in the program). The windows
// implement it on their event loop; the client knows nothing of it.

#include <functional>

namespace zpFactory
{

class ResultPoster
{
public:
    virtual ~ResultPoster() = default;
    // Called from any thread; `call` runs later on the poster's thread, calls in the order posted.
    virtual void Post(std::function<void()> call) = 0;
};

} // namespace zpFactory
