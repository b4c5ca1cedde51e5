#pragma once

#include <quren_api/QurenAPI/QurenDeviceInformation.h>
#include <quren_api/QurenAPI/QurenFeature.h>
#include <quren_api/quren_api_export.h>

#include <string>

namespace tav::api {

// The polymorphic base of every device object. Its features ask it for its name
// (their reports name the device) and for its own connected flag (their
// offline fallback). Plain fields: calls on one object are not serialised.
class QUREN_API_EXPORT QurenInterface
{
public:
    QurenInterface();
    virtual ~QurenInterface();

    std::string GetName() const;
    void SetName(const std::string& name);

protected:
    // The object's own connected flag: no command, no lock, no trace.
    bool isConnected_internal();

    QurenStatus Status;
    std::string Name;

private:
    friend class QurenFeatureInterface;

    QurenInterface(const QurenInterface&);
    QurenInterface& operator=(const QurenInterface&);
};

} // namespace tav::api
