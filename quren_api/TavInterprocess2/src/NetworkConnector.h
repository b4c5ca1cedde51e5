#pragma once

// A two-way message link with one peer, identified by a name.

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace tav::interprocess2 {

using MessageCallback = std::function<void(char* data, std::uint64_t size)>;
// A whole message with its first bytes apart: `head` holds up to the head size
// asked for, `body` the rest. The body is the connector's own buffer; the
// callee may move it out, and the next message then starts in a fresh one.
using SplitMessageCallback = std::function<void(const char* head, std::uint64_t headSize, std::string& body)>;

class INetworkConnector
{
public:
    virtual ~INetworkConnector() = default;
    // Mode 0 creates the kernel objects of both channels, any other mode opens them.
    virtual bool create(const std::string& name, std::int32_t mode, MessageCallback callback) = 0;
    // As create, but every message is handed with its first headSize bytes
    // apart, so that the rest can be taken without copying. A connector with
    // no buffer of its own to give hands a copy.
    virtual bool createSplit(const std::string& name, std::int32_t mode, std::uint64_t headSize,
                             SplitMessageCallback callback)
    {
        if (!callback)
            return false;
        return create(name, mode, [headSize, callback = std::move(callback)](char* data, std::uint64_t size) {
            const std::uint64_t head = std::min(size, headSize);
            std::string body(data + head, static_cast<std::size_t>(size - head));
            callback(data, head, body);
        });
    }
    virtual void close() = 0;
    virtual bool send(const char* data, std::uint64_t size, std::int64_t timeoutMilliseconds) = 0;
    // As send, but a packet the peer does not take is tried again only while
    // peerAlive (asked between the tries) says the peer still runs: a peer
    // that died never frees its channel. A connector that cannot wait in
    // steps sends as send does.
    virtual bool sendWhile(const char* data, std::uint64_t size, std::int64_t timeoutMilliseconds,
                           const std::function<bool()>& peerAlive)
    {
        (void)peerAlive;
        return send(data, size, timeoutMilliseconds);
    }
    // True once the peer has taken everything sent; false when the time
    // passes first. A connector that cannot tell says true.
    virtual bool waitTaken(std::int64_t timeoutMilliseconds)
    {
        (void)timeoutMilliseconds;
        return true;
    }
};

class INetworkConnectorCreator
{
public:
    virtual ~INetworkConnectorCreator() = default;
    virtual std::unique_ptr<INetworkConnector> Create() = 0;
};

} // namespace tav::interprocess2
