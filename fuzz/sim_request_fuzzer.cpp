// What clients write reaches the simulated service as packets: the service
// puts them together and reads control packets and requests from them, all
// in the client's word. The input is cut into 4096-byte packets (a short tail
// padded with zeros); each complete message is read both ways.
#include "SimWire.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    sim::Reassembler reassembler;
    std::vector<char> packet(sim::kPacketSize);
    for (size_t offset = 0; offset < size; offset += sim::kPacketSize)
    {
        const size_t count = std::min<size_t>(size - offset, sim::kPacketSize);
        std::memset(packet.data(), 0, packet.size());
        std::memcpy(packet.data(), data + offset, count);
        if (reassembler.add(packet.data(), packet.size()) != sim::Reassembler::Result::Complete)
            continue;
        const std::vector<char>& message = reassembler.message();
        std::string problem;
        if (const auto control = sim::ParseControlPacket(message, problem))
        {
            if (!sim::IsClientName(control->name))
                __builtin_trap();
            sim::ClientProcessId(control->name);
        }
        if (const auto request = sim::ParseRequest(message, problem))
        {
            if (request->text.size() + sim::kMessageHeaderSize > message.size())
                __builtin_trap();
            sim::CommandName(request->text);
        }
    }
    // The texts alone, as a request body.
    sim::CommandName(std::string(reinterpret_cast<const char*>(data), size));
    return 0;
}
