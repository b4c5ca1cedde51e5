#pragma once

#include <quren_api/QurenAPI/QurenInterface.h>

namespace tav::api {

// Marks one outermost device call: the first scope on a device owns the call
// (InCall set, Verified cleared) and clears both flags when it ends, also by
// an exception; a nested scope changes nothing. So a device synchronises its
// status with the control service at most once per outermost call.
class ConnectionCheckScope
{
public:
    explicit ConnectionCheckScope(QurenConnectionCheck& check) : check(check), owner(!check.InCall)
    {
        if (owner)
        {
            check.InCall = true;
            check.Verified = false;
        }
    }

    ~ConnectionCheckScope()
    {
        if (owner)
        {
            check.InCall = false;
            check.Verified = false;
        }
    }

    ConnectionCheckScope(const ConnectionCheckScope&) = delete;
    ConnectionCheckScope& operator=(const ConnectionCheckScope&) = delete;

private:
    QurenConnectionCheck& check;
    bool owner;
};

} // namespace tav::api
