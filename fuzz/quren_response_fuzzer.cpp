// Responses of the control service reach the request client as whole
// messages from the connector: every byte, the identifier at offset 8
// included, is the peer's word. The input is a list of messages, each a
// 16-bit length and its bytes; a message whose first byte is odd gets, in
// place of its own identifier, the one of a request still waiting, so that
// the matching path is reached too. The connector is a stand-in that sends
// nothing anywhere.
#include <quren_api/TavInterprocess2/src/Client.h>

#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstring>
#include <future>
#include <memory>
#include <string>
#include <vector>

namespace {

// Keeps the identifiers of the requests it is asked to send.
class NullConnector : public tav::interprocess2::INetworkConnector
{
public:
    explicit NullConnector(std::vector<std::uint64_t>& sentIds) : ids(sentIds) {}
    bool create(const std::string&, std::int32_t, tav::interprocess2::MessageCallback) override { return true; }
    void close() override {}
    bool send(const char* data, std::uint64_t size, std::int64_t) override
    {
        std::uint64_t id = 0;
        if (size >= 264)
        {
            std::memcpy(&id, data + 8, sizeof id);
            ids.push_back(id);
        }
        return true;
    }

private:
    std::vector<std::uint64_t>& ids;
};

class NullCreator : public tav::interprocess2::INetworkConnectorCreator
{
public:
    std::unique_ptr<tav::interprocess2::INetworkConnector> Create() override
    {
        return std::make_unique<NullConnector>(ids);
    }
    std::vector<std::uint64_t> ids;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using tav::interprocess2::Response;
    auto creator = std::make_shared<NullCreator>();
    tav::interprocess2::Client client(creator);
    if (!client.connect("quren_api_1", "quren_api_0", "{}", 1000))
        return 0;
    std::vector<std::future<Response>> futures;
    for (int i = 0; i < 4; ++i)
        // A negative time-out expires at once, so the clean-up runs too.
        futures.push_back(client.call("{}", i == 3 ? -1 : 60000));
    const std::vector<std::uint64_t> ids = creator->ids;

    std::size_t at = 0;
    std::size_t pick = 0;
    while (at + 2 <= size)
    {
        std::size_t length = static_cast<std::size_t>(data[at]) | (static_cast<std::size_t>(data[at + 1]) << 8);
        at += 2;
        length = std::min(length, size - at);
        std::vector<char> message(data + at, data + at + length);
        at += length;
        if (!message.empty() && (message[0] & 1) && message.size() >= 16 && !ids.empty())
        {
            const std::uint64_t id = ids[pick++ % ids.size()];
            std::memcpy(message.data() + 8, &id, sizeof id);
        }
        client.responseMessageCallback(message.empty() ? nullptr : message.data(), message.size());
    }
    client.disconnect();
    for (auto& future : futures)
    {
        const Response response = future.get();
        if (response.status != Response::Answered && !response.data.empty())
            __builtin_trap();
    }
    return 0;
}
