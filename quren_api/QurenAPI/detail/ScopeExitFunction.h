#pragma once

#include <functional>
#include <utility>

namespace tav::api {

// Runs its function once when its scope ends, on any path, then destroys it.
// An empty function is nothing to run: the guard's end must not throw.
class ScopeExitFunction
{
public:
    explicit ScopeExitFunction(std::function<void()>&& function) : function(std::move(function)) {}

    ~ScopeExitFunction()
    {
        if (function)
            function();
        function = nullptr;
    }

    ScopeExitFunction(const ScopeExitFunction&) = delete;
    ScopeExitFunction& operator=(const ScopeExitFunction&) = delete;

private:
    std::function<void()> function;
};

} // namespace tav::api
