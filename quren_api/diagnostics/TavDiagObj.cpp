/*
 * Holds the trace of one API call scope: construction opens an ApiCallTrace for the signature and
 * owner, Leave passes a result text to it, and moving hands the trace over to another object.
 */
#include <quren_api/QurenAPI/TavDiagObj.h>

#include <quren_api/diagnostics/ApiCallTrace.h>

namespace tav::diag::api {

TavDiagObj::TavDiagObj(const char* signature, tav::api::QurenInterface* owner)
    : Trace(std::make_unique<ApiCallTrace>(signature, static_cast<const tav::api::QurenInterface*>(owner)))
{
}

TavDiagObj::TavDiagObj(TavDiagObj&& other) noexcept = default;

TavDiagObj& TavDiagObj::operator=(TavDiagObj&& other) noexcept
{
    if (this != &other)
    {
        // Take the other's scope first, then end our old one.
        std::unique_ptr<ApiCallTrace> old = std::move(Trace);
        Trace = std::move(other.Trace);
        old.reset();
    }
    return *this;
}

TavDiagObj::~TavDiagObj() = default;

void TavDiagObj::Leave(const char* result)
{
    // A moved-from object holds no trace, so Leave on it does nothing.
    if (Trace)
        Trace->Exit(CharactersItem(result));
}

TavDiagObj DazeziROZ(const char* signature, tav::api::QurenInterface* owner)
{
    return TavDiagObj(signature, owner);
}

} // namespace tav::diag::api
