#pragma once

// A two-way message link with one peer, identified by a name.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace tav::interprocess2 {

using MessageCallback = std::function<void(char* data, std::uint64_t size)>;

class INetworkConnector
{
public:
    virtual ~INetworkConnector() = default;
    // Mode 0 creates the kernel objects of both channels, any other mode opens them.
    virtual bool create(const std::string& name, std::int32_t mode, MessageCallback callback) = 0;
    virtual void close() = 0;
    virtual bool send(const char* data, std::uint64_t size, std::int64_t timeoutMilliseconds) = 0;
};

class INetworkConnectorCreator
{
public:
    virtual ~INetworkConnectorCreator() = default;
    virtual std::unique_ptr<INetworkConnector> Create() = 0;
};

} // namespace tav::interprocess2
