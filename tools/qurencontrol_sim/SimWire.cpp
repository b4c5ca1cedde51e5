/*
 * Encodes and decodes the byte layouts the service sees: 4096-byte packets with a 24-byte header
 * (kind, sequence, part, total), control packets with a 128-byte name field, and messages with a
 * 264-byte header (kind, id, length). Reassembler::add takes packets one at a time and keeps the
 * open message between calls. The free functions keep no state of their own. The only exception is
 * CutPackets, which advances the sequence counter the caller passes in. Completed messages come
 * out as std::vector<char>, the shape ParseControlPacket and ParseRequest take.
 */
#include "SimWire.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstring>

namespace sim {
namespace {

constexpr std::int32_t kPacketKind = 1;
constexpr std::int32_t kControlKind = 2;
constexpr std::uint32_t kMessageKind = 1;
const std::string kClientPrefix = "quren_api_";

// Both copy through memcpy, so a field can sit at any offset without alignment concerns; values
// are in host byte order.
template <class T>
T Read(const char* at)
{
    T value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

template <class T>
void Write(char* at, T value)
{
    std::memcpy(at, &value, sizeof value);
}

} // namespace

Reassembler::Result Reassembler::add(const char* packet, std::uint64_t size)
{
    // Any size but exactly one packet closes the open message, so a half-built message is lost
    // along with this packet.
    if (size != kPacketSize)
    {
        open = false;
        why = "packet of " + std::to_string(size) + " bytes";
        return Result::Dropped;
    }
    const auto kind = Read<std::int32_t>(packet);
    const auto index = Read<std::uint64_t>(packet + 8);
    const auto carried = Read<std::uint64_t>(packet + 16);
    // Recorded before the kind check, so lastPart reports the index even of a packet that is then
    // refused.
    part = index;
    if (kind != kPacketKind)
    {
        open = false;
        why = "packet of kind " + std::to_string(kind);
        return Result::Dropped;
    }
    // Part 0 always starts afresh and abandons any message still open.
    if (index == 0)
    {
        // A zero total, or one above 256 MiB, is refused.
        if (carried == 0 || carried > kMaxMessageSize)
        {
            open = false;
            why = "starting packet with total " + std::to_string(carried);
            return Result::Dropped;
        }
        open = true;
        total = carried;
        expected = 0;
        // Grown by the parts that arrive: a lying total costs nothing until
        // its bytes come.
        buffer.clear();
    }
    else if (!open || index != expected || carried != total)
    {
        // A later part is taken only while a message is open, only as the very next index, and
        // only if it repeats the starting total; otherwise the message is abandoned.
        why = open ? "part " + std::to_string(index) + " of total " + std::to_string(carried) + " where part " +
                         std::to_string(expected) + " of " + std::to_string(total) + " was due"
                   : "part " + std::to_string(index) + " without a message";
        open = false;
        return Result::Dropped;
    }
    // For total 10000: parts 0 and 1 carry 4072 bytes each; part 2 starts at 8144 and carries
    // min(1856, 4072) = 1856, reaching 10000 and completing. The message closes on reaching its
    // total, so total - offset cannot wrap.
    const std::uint64_t offset = index * kPacketPayload;
    const std::uint64_t count = std::min(total - offset, kPacketPayload);
    buffer.insert(buffer.end(), packet + kPacketHeaderSize, packet + kPacketHeaderSize + count);
    expected = index + 1;
    if (offset + count >= total)
    {
        open = false;
        return Result::Complete;
    }
    return Result::Pending;
}

std::optional<Malformation> MalformationFromName(const std::string& name)
{
    if (name == "gap")
        return Malformation::Gap;
    if (name == "duplicate")
        return Malformation::Duplicate;
    if (name == "beyond")
        return Malformation::Beyond;
    if (name == "total")
        return Malformation::ChangedTotal;
    if (name == "huge")
        return Malformation::HugeTotal;
    return std::nullopt;
}

void WritePacketHeader(char* packet, std::int32_t sequence, std::uint64_t part, std::uint64_t total)
{
    Write(packet, kPacketKind);
    Write(packet + 4, sequence);
    Write(packet + 8, part);
    Write(packet + 16, total);
}

std::vector<std::vector<char>> CutPackets(const std::string& message, std::int32_t& sequence,
                                          Malformation malformation)
{
    std::vector<std::vector<char>> packets;
    const std::uint64_t size = message.size();
    // Ceiling division, so an empty message yields no packets. The caller's sequence stays
    // advanced by one per packet.
    const std::uint64_t count = (size + kPacketPayload - 1) / kPacketPayload;
    for (std::uint64_t i = 0; i < count; ++i)
    {
        std::vector<char> packet(kPacketSize, 0);
        Write(packet.data(), kPacketKind);
        Write(packet.data() + 4, sequence++);
        Write(packet.data() + 8, i);
        Write(packet.data() + 16, size);
        const std::uint64_t offset = i * kPacketPayload;
        std::memcpy(packet.data() + kPacketHeaderSize, message.data() + offset, std::min(size - offset, kPacketPayload));
        packets.push_back(std::move(packet));
    }
    // Only messages of several packets are cut wrongly: the small answers
    // that follow still arrive, so a test sees that the link recovers.
    if (packets.size() < 3)
        return packets;
    // Gap drops the second packet. Duplicate sends it twice with the same sequence. Beyond
    // renumbers the last part to count + 5. ChangedTotal raises the second packet's total by four
    // payloads. HugeTotal gives the first packet a total of 2^40, above the 256 MiB ceiling.
    switch (malformation)
    {
    case Malformation::None:
        break;
    case Malformation::Gap:
        packets.erase(packets.begin() + 1);
        break;
    case Malformation::Duplicate:
        packets.insert(packets.begin() + 1, packets[1]);
        break;
    case Malformation::Beyond:
        // A part past the total, where the last part should be.
        Write(packets.back().data() + 8, count + 5);
        break;
    case Malformation::ChangedTotal:
        Write(packets[1].data() + 16, size + kPacketPayload * 4);
        break;
    case Malformation::HugeTotal:
        Write(packets.front().data() + 16, std::uint64_t{1} << 40);
        break;
    }
    return packets;
}

bool IsClientName(const std::string& name)
{
    // At least one character must follow the prefix, and every one of them must be a digit.
    if (name.size() <= kClientPrefix.size() || name.compare(0, kClientPrefix.size(), kClientPrefix) != 0)
        return false;
    return std::all_of(name.begin() + static_cast<std::ptrdiff_t>(kClientPrefix.size()), name.end(),
                       [](char c) { return c >= '0' && c <= '9'; });
}

std::uint64_t ClientProcessId(const std::string& name)
{
    if (!IsClientName(name))
        return 0;
    const std::string digits = name.substr(kClientPrefix.size());
    // Leading zeros are skipped, so an all-zero suffix gives 0. More than 19 significant digits
    // also give 0, which keeps stoull in range.
    const std::size_t first = digits.find_first_not_of('0');
    if (first == std::string::npos || digits.size() - first > 19)
        return 0;
    return std::stoull(digits.substr(first));
}

std::optional<ControlPacket> ParseControlPacket(const std::vector<char>& message, std::string& problem)
{
    // A control packet must hold at least its 1024-byte header.
    if (message.size() < kControlHeaderSize)
    {
        problem = "control packet of " + std::to_string(message.size()) + " bytes";
        return std::nullopt;
    }
    const auto kind = Read<std::int32_t>(message.data());
    if (kind != kControlKind)
    {
        problem = "control packet of kind " + std::to_string(kind);
        return std::nullopt;
    }
    // The name occupies bytes 4 to 131 and must end in a zero byte within them; the action follows
    // at offset 132.
    const char* field = message.data() + 4;
    const void* end = std::memchr(field, 0, kNameFieldSize);
    if (!end)
    {
        problem = "client name without its terminator";
        return std::nullopt;
    }
    ControlPacket packet;
    packet.name.assign(field, static_cast<const char*>(end));
    if (!IsClientName(packet.name))
    {
        problem = "client name refused: " + packet.name;
        return std::nullopt;
    }
    packet.action = Read<std::int32_t>(message.data() + 132);
    // Action 0 keeps every byte past the header as the handshake. Action 1 must be exactly the
    // header. Any other action is refused.
    if (packet.action == 0)
        packet.handshake.assign(message.data() + kControlHeaderSize, message.size() - kControlHeaderSize);
    else if (packet.action != 1 || message.size() != kControlHeaderSize)
    {
        problem = "control action " + std::to_string(packet.action) + " in " + std::to_string(message.size()) +
                  " bytes";
        return std::nullopt;
    }
    return packet;
}

std::optional<Request> ParseRequest(const std::vector<char>& message, std::string& problem)
{
    if (message.size() < kMessageHeaderSize)
    {
        problem = "request of " + std::to_string(message.size()) + " bytes";
        return std::nullopt;
    }
    const auto kind = Read<std::uint32_t>(message.data());
    const auto length = Read<std::uint64_t>(message.data() + 16);
    if (kind != kMessageKind)
    {
        problem = "request of kind " + std::to_string(kind);
        return std::nullopt;
    }
    // The subtraction comes only after the size check above, so it cannot wrap. Bytes past length
    // are ignored.
    if (length > message.size() - kMessageHeaderSize)
    {
        problem = "request length " + std::to_string(length) + " past its " + std::to_string(message.size()) +
                  " bytes";
        return std::nullopt;
    }
    Request request;
    // Only kind, id at offset 8 and length at 16 are read; the rest of the 264-byte header is
    // skipped.
    request.id = Read<std::uint64_t>(message.data() + 8);
    request.text.assign(message.data() + kMessageHeaderSize, length);
    return request;
}

std::string CommandName(const std::string& requestText)
{
    // With exceptions off, malformed text parses to a discarded value, which is not an object, so
    // bad JSON gives an empty name instead of throwing.
    const nlohmann::json root = nlohmann::json::parse(requestText, nullptr, false);
    if (!root.is_object())
        return std::string();
    const auto request = root.find("request");
    if (request == root.end() || !request->is_object())
        return std::string();
    const auto name = request->find("commandName");
    if (name == request->end() || !name->is_string())
        return std::string();
    return name->get<std::string>();
}

std::string BuildResponse(std::uint64_t id, const std::string& answer)
{
    std::string message;
    BuildResponseInto(message, id, answer);
    return message;
}

void BuildResponseInto(std::string& message, std::uint64_t id, const std::string& answer)
{
    // assign keeps the string's capacity, so a reused buffer allocates only when an answer
    // outgrows it. Header bytes other than kind, id and length stay zero.
    message.assign(kMessageHeaderSize, '\0');
    Write(message.data(), kMessageKind);
    Write(message.data() + 8, id);
    Write(message.data() + 16, static_cast<std::uint64_t>(answer.size()));
    message += answer;
}

} // namespace sim
