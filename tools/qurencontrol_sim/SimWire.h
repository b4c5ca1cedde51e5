#pragma once

// Byte layouts of the transport, from the service's side: packets and their
// reassembly, control packets, request and response messages. Pure functions
// and one small state machine, so that a fuzzer can drive them.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sim {

inline constexpr std::uint64_t kPacketSize = 4096;
inline constexpr std::uint64_t kPacketHeaderSize = 24;
inline constexpr std::uint64_t kPacketPayload = kPacketSize - kPacketHeaderSize; // 4072
// The same ceiling as the library's receiver.
inline constexpr std::uint64_t kMaxMessageSize = 256ull << 20;
inline constexpr std::uint64_t kMessageHeaderSize = 264;
inline constexpr std::uint64_t kControlHeaderSize = 1024;
inline constexpr std::size_t kNameFieldSize = 128;
inline constexpr std::uint32_t kServiceMark = 0x74617673;

// Puts messages together from 4096-byte packets. Unlike the library's
// receiver of old, it takes parts only in order and refuses totals above the
// ceiling or totals that change within a message.
class Reassembler
{
public:
    enum class Result { Pending, Complete, Dropped };

    // On Complete, message() holds the whole message until the next packet.
    // On Dropped, problem() says why.
    Result add(const char* packet, std::uint64_t size);
    const std::vector<char>& message() const { return buffer; }
    const std::string& problem() const { return why; }
    // The part index of the last packet taken (for "exit mid-message").
    std::uint64_t lastPart() const { return part; }

private:
    std::vector<char> buffer;
    std::uint64_t total = 0;
    std::uint64_t expected = 0;
    std::uint64_t part = 0;
    bool open = false;
    std::string why;
};

// Cutting a message into packets, optionally wrong on purpose.
enum class Malformation { None, Gap, Duplicate, Beyond, ChangedTotal, HugeTotal };
std::optional<Malformation> MalformationFromName(const std::string& name);
// Kind, sequence, part and total at the start of a packet.
void WritePacketHeader(char* packet, std::int32_t sequence, std::uint64_t part, std::uint64_t total);
std::vector<std::vector<char>> CutPackets(const std::string& message, std::int32_t& sequence,
                                          Malformation malformation = Malformation::None);

struct ControlPacket
{
    std::string name;
    std::int32_t action = -1;
    std::string handshake; // connect only: bytes from offset 1024
};
// Null with the reason when the packet is not a control packet we accept:
// kind 2, a name terminated within its 128 bytes, "quren_api_" + digits.
std::optional<ControlPacket> ParseControlPacket(const std::vector<char>& message, std::string& problem);
bool IsClientName(const std::string& name);
// The process id in a client name; 0 for the service's own name.
std::uint64_t ClientProcessId(const std::string& name);

struct Request
{
    std::uint64_t id = 0;
    std::string text;
};
// Null with the reason for a message shorter than the header, of another
// kind, or whose length passes its end.
std::optional<Request> ParseRequest(const std::vector<char>& message, std::string& problem);
// The command name of a request text; empty when the text is no request.
std::string CommandName(const std::string& requestText);

std::string BuildResponse(std::uint64_t id, const std::string& answer);
// The same into `message`, whose storage is reused from one answer to the next.
void BuildResponseInto(std::string& message, std::uint64_t id, const std::string& answer);

} // namespace sim
