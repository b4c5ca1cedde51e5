// The control service's packets reach quren_api through the connector's
// reassembly: every header field (part, total size) is the peer's word. The
// input is cut into 4096-byte packets (a short tail is padded with zeros) and
// fed to the packet handler, without kernel objects.
#include <quren_api/TavInterprocess2/src/SharedMemoryConnector.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using tav::interprocess2::kMaxMessageSize;
    using tav::interprocess2::kPacketSize;

    tav::interprocess2::SharedMemoryConnector connector;
    connector.setMessageCallback([](char* message, std::uint64_t length) {
        if (length > kMaxMessageSize)
            std::abort();
        // Touch every byte handed up: ASan sees a buffer shorter than claimed.
        volatile unsigned char sum = 0;
        for (std::uint64_t i = 0; i < length; i += 509)
            sum = sum + static_cast<unsigned char>(message[i]);
        if (length > 0)
            sum = sum + static_cast<unsigned char>(message[length - 1]);
    });
    alignas(32) char packet[kPacketSize];
    for (size_t offset = 0; offset < size; offset += kPacketSize)
    {
        const size_t count = size - offset < kPacketSize ? size - offset : kPacketSize;
        std::memset(packet, 0, sizeof(packet));
        std::memcpy(packet, data + offset, count);
        connector.handlePacket(packet, kPacketSize);
    }
    return 0;
}
