#pragma once

// The scope through which a device feature's GetValue or SetValue is written
// into the API call trace. Header code of the features (templates compiled
// into client programs) reaches the trace only through this exported object.

#include <quren_api/quren_api_export.h>

#include <memory>

namespace tav::api {
class QurenInterface;
}

namespace tav::diag::api {

class ApiCallTrace;

class QUREN_API_EXPORT TavDiagObj
{
public:
    // Opens the scope with the owner item only; the signature must outlive
    // the object (a literal).
    TavDiagObj(const char* signature, tav::api::QurenInterface* owner);
    TavDiagObj(TavDiagObj&& other) noexcept;
    TavDiagObj& operator=(TavDiagObj&& other) noexcept;
    TavDiagObj(const TavDiagObj&) = delete;
    TavDiagObj& operator=(const TavDiagObj&) = delete;
    // Still open: the unexpected-leave exit.
    ~TavDiagObj();

    // The exit line with the single item ("string", result), once.
    void Leave(const char* result);

private:
    // Null only after the scope was moved away.
    std::unique_ptr<ApiCallTrace> Trace;
};

QUREN_API_EXPORT TavDiagObj DazeziROZ(const char* signature, tav::api::QurenInterface* owner);

} // namespace tav::diag::api
