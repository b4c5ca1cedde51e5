#include <ply/detail/PlyFile.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ply::detail {

namespace {

// Longest ascii value accepted; real numbers need a few dozen characters.
constexpr std::size_t MAX_TOKEN = 256;

// A property with a callback in a row of fixed size, resolved once per
// element. Each keeps its own argument with everything but the instance and
// the value filled in, so the per-value work is a load, two stores and one
// indirect call; a slot starts a cache line, so the callback's reads of its
// argument touch one line.
struct alignas(64) Slot {
    t_ply_argument_ argument;
    p_ply_read_cb read_cb;
    std::size_t offset;
    Storage storage;
};

// The common storages first, without the jump table of the full switch.
template <bool Swap>
inline double LoadValue(const char *p, Storage storage) {
    if (storage == Storage::Float32) {
        return Load<Swap>(p, Storage::Float32);
    }
    if (storage == Storage::UInt8) {
        return static_cast<std::uint8_t>(*p);
    }
    return Load<Swap>(p, storage);
}

class BodyReader {
public:
    explicit BodyReader(t_ply_ &ply) : ply_(ply), in_(*ply.input) {}

    bool Run() {
        for (t_ply_element_ &element : ply_.elements) {
            if (!ReadElement(element)) {
                return false;
            }
        }
        return true;
    }

private:
    bool ReadElement(t_ply_element_ &element) {
        // An element without properties occupies no bytes, whatever its count.
        if (element.ninstances == 0 || element.properties.empty()) {
            return true;
        }
        if (ply_.mode == PLY_ASCII) {
            return ReadGeneric<false, true>(element);
        }
        const bool swap = (ply_.mode == PLY_LITTLE_ENDIAN) != MachineIsLittleEndian();
        bool fixed = true;
        for (const t_ply_property_ &property : element.properties) {
            fixed = fixed && property.type != PLY_LIST;
        }
        if (fixed) {
            return swap ? ReadFixed<true>(element) : ReadFixed<false>(element);
        }
        return swap ? ReadGeneric<true, false>(element) : ReadGeneric<false, false>(element);
    }

    // Binary rows without lists: whole rows are taken from the buffer in
    // blocks, properties without a callback are never decoded.
    template <bool Swap>
    bool ReadFixed(t_ply_element_ &element) {
        std::vector<Slot> slots;
        std::size_t row = 0;
        for (t_ply_property_ &property : element.properties) {
            Storage storage = StorageOf(property.type);
            if (property.read_cb) {
                Slot slot;
                slot.argument.element = &element;
                slot.argument.property = &property;
                slot.argument.length = 1;
                slot.argument.value_index = 0;
                slot.argument.pdata = property.pdata;
                slot.argument.idata = property.idata;
                slot.read_cb = property.read_cb;
                slot.offset = row;
                slot.storage = storage;
                slots.push_back(slot);
            }
            row += SizeOf(storage);
        }
        const long count = element.ninstances;
        if (slots.empty()) {
            return Skip(element, static_cast<unsigned long long>(count) * row);
        }

        Slot *const first = slots.data();
        Slot *const last = first + slots.size();
        long instance = 0;
        while (instance < count) {
            if (!in_.Ensure(row)) {
                return Truncated(element, instance);
            }
            long rows = static_cast<long>(in_.Available() / row);
            if (rows > count - instance) {
                rows = count - instance;
            }
            const long done = Rows<Swap>(in_.Data(), row, rows, instance, first, last);
            if (done < rows) {
                in_.Consume(static_cast<std::size_t>(done) * row);
                return Aborted(element, instance + done);
            }
            instance += rows;
            in_.Consume(static_cast<std::size_t>(rows) * row);
        }
        return true;
    }

    // The hot loop, apart so that it keeps its few values in registers across
    // the callback calls. Returns the rows completed; fewer than `rows` when
    // a callback stopped the read.
    template <bool Swap>
    static PLY_NOINLINE long Rows(const char *data, std::size_t row, long rows, long instance,
                                  Slot *first, Slot *last) {
        const char *const end = data + static_cast<std::size_t>(rows) * row;
        for (const char *at = data; at != end; at += row, ++instance) {
            for (Slot *slot = first; slot != last; ++slot) {
                slot->argument.instance_index = instance;
                slot->argument.value = LoadValue<Swap>(at + slot->offset, slot->storage);
                if (!slot->read_cb(&slot->argument)) {
                    return static_cast<long>((at - data) / static_cast<std::ptrdiff_t>(row));
                }
            }
        }
        return rows;
    }

    // Rows with lists, and every ascii body: value by value.
    template <bool Swap, bool Ascii>
    bool ReadGeneric(t_ply_element_ &element) {
        t_ply_argument_ argument;
        argument.element = &element;
        for (long instance = 0; instance < element.ninstances; ++instance) {
            argument.instance_index = instance;
            for (t_ply_property_ &property : element.properties) {
                argument.property = &property;
                argument.pdata = property.pdata;
                argument.idata = property.idata;
                double value = 0.0;
                if (property.type != PLY_LIST) {
                    if (!Value<Swap, Ascii>(element, property, property.type, instance, value)) {
                        return false;
                    }
                    if (property.read_cb) {
                        argument.length = 1;
                        argument.value_index = 0;
                        argument.value = value;
                        if (!property.read_cb(&argument)) {
                            return Aborted(element, instance);
                        }
                    }
                    continue;
                }
                if (!Value<Swap, Ascii>(element, property, property.length_type, instance,
                                        value)) {
                    return false;
                }
                if (value < 0 || value > static_cast<double>(MAX_COUNT)) {
                    return Fail(element, instance,
                                "list length " + Number(value) + " of property \"" +
                                    property.name + "\" is outside 0 to 2147483647");
                }
                const long length = static_cast<long>(value);
                argument.length = length;
                if (!property.read_cb && !Ascii) {
                    // Nobody listens: step over the items without decoding them.
                    const std::size_t item = SizeOf(StorageOf(property.value_type));
                    if (!Skip(element, static_cast<unsigned long long>(length) * item)) {
                        return false;
                    }
                    continue;
                }
                if (property.read_cb) {
                    argument.value_index = -1;
                    argument.value = value;
                    if (!property.read_cb(&argument)) {
                        return Aborted(element, instance);
                    }
                }
                for (long index = 0; index < length; ++index) {
                    if (!Value<Swap, Ascii>(element, property, property.value_type, instance,
                                            value)) {
                        return false;
                    }
                    if (property.read_cb) {
                        argument.value_index = index;
                        argument.value = value;
                        if (!property.read_cb(&argument)) {
                            return Aborted(element, instance);
                        }
                    }
                }
            }
        }
        return true;
    }

    template <bool Swap, bool Ascii>
    bool Value(t_ply_element_ &element, const t_ply_property_ &property, e_ply_type type,
               long instance, double &value) {
        const Storage storage = StorageOf(type);
        if (!Ascii) {
            const std::size_t size = SizeOf(storage);
            if (!in_.Ensure(size)) {
                return Truncated(element, instance);
            }
            value = Load<Swap>(in_.Data(), storage);
            in_.Consume(size);
            return true;
        }
        std::string_view token;
        if (!Token(token)) {
            return in_.Failed() || token.size() > 0 ? Fail(element, instance, TokenProblem(token))
                                                    : Truncated(element, instance);
        }
        if (!ParseAscii(token, storage, value)) {
            std::string text(token);
            in_.Consume(token.size());
            return Fail(element, instance,
                        "\"" + text + "\" is not a valid " + TypeWord(type) +
                            " value of property \"" + property.name + "\"");
        }
        in_.Consume(token.size());
        return true;
    }

    static bool IsSpace(char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
    }

    // The next white-space separated word, left in the buffer until consumed.
    // False at the end of the file, or (with a non-empty token) when a word
    // runs past MAX_TOKEN.
    bool Token(std::string_view &token) {
        token = {};
        for (;;) {
            if (in_.Available() == 0 && !in_.Ensure(1)) {
                return false;
            }
            const char *data = in_.Data();
            std::size_t n = in_.Available();
            std::size_t i = 0;
            while (i < n && IsSpace(data[i])) {
                ++i;
            }
            in_.Consume(i);
            if (i < n) {
                break;
            }
        }
        std::size_t length = 0;
        for (;;) {
            const char *data = in_.Data();
            std::size_t n = in_.Available();
            while (length < n && !IsSpace(data[length])) {
                ++length;
            }
            if (length < n) {
                break;
            }
            if (length > MAX_TOKEN) {
                token = std::string_view(in_.Data(), length);
                return false;
            }
            if (!in_.Ensure(length + 1)) {
                if (in_.Failed()) {
                    return false;
                }
                break; // the last word of the file
            }
        }
        token = std::string_view(in_.Data(), length);
        if (length > MAX_TOKEN) {
            return false;
        }
        return true;
    }

    std::string TokenProblem(std::string_view token) const {
        if (in_.Failed()) {
            return "reading the file failed";
        }
        return "a value longer than " + std::to_string(MAX_TOKEN) + " characters";
    }

    static bool ParseAscii(std::string_view token, Storage storage, double &value) {
        const char *begin = token.data();
        const char *end = begin + token.size();
        // from_chars takes no leading plus; writers that print one are common.
        if (begin != end && *begin == '+' && end - begin > 1 && begin[1] != '-') {
            ++begin;
        }
        if (storage == Storage::Float32 || storage == Storage::Float64) {
            return ParseReal(begin, end, storage == Storage::Float32, value);
        }
        long long parsed = 0;
        auto [ptr, ec] = std::from_chars(begin, end, parsed);
        if (ec != std::errc() || ptr != end) {
            return false;
        }
        value = static_cast<double>(parsed);
        return FitsStorage(storage, value);
    }

    // A float32 is parsed as a float, so the shortest text of FLT_MAX (which
    // as a double lies just above it) reads back as FLT_MAX. Values too small
    // for the type become zero as in a binary file; values too large for it
    // are refused.
    static bool ParseReal(const char *begin, const char *end, bool single, double &value) {
        if (single) {
            float parsed = 0.0f;
            auto [ptr, ec] = std::from_chars(begin, end, parsed);
            if (ptr != end) {
                return false;
            }
            if (ec == std::errc()) {
                value = parsed;
                return true;
            }
        } else {
            double parsed = 0.0;
            auto [ptr, ec] = std::from_chars(begin, end, parsed);
            if (ptr != end) {
                return false;
            }
            if (ec == std::errc()) {
                value = parsed;
                return true;
            }
        }
        // Out of range: overflow or underflow. Tokens are short, so only a
        // negative exponent can take a value below the smallest subnormal.
        double wide = 0.0;
        auto [ptr, ec] = std::from_chars(begin, end, wide);
        bool underflow = false;
        if (ec == std::errc() && ptr == end) {
            underflow = std::fabs(wide) < 1.0;
        } else {
            const char *e = begin;
            while (e != end && *e != 'e' && *e != 'E') {
                ++e;
            }
            underflow = e != end && e + 1 != end && e[1] == '-';
        }
        if (!underflow) {
            return false;
        }
        value = *begin == '-' ? -0.0 : 0.0;
        return true;
    }

    // Steps over bytes nobody reads, block by block, so a count taken from the
    // file never becomes an allocation.
    bool Skip(t_ply_element_ &element, unsigned long long bytes) {
        while (bytes > 0) {
            if (in_.Available() == 0 && !in_.Ensure(1)) {
                return Fail(element, -1, in_.Failed() ? "reading the file failed"
                                                      : "the file ends inside the element");
            }
            std::size_t step = in_.Available();
            if (step > bytes) {
                step = static_cast<std::size_t>(bytes);
            }
            in_.Consume(step);
            bytes -= step;
        }
        return true;
    }

    static std::string Number(double value) {
        char text[64];
        auto result = std::to_chars(text, text + sizeof text, value);
        return std::string(text, result.ptr);
    }

    bool Fail(const t_ply_element_ &element, long instance, const std::string &why) {
        std::string where = "element \"" + element.name + "\"";
        if (instance >= 0) {
            where += " instance " + std::to_string(instance) + " of " +
                     std::to_string(element.ninstances);
        }
        Report(ply_, "ply_read: " + where + ": " + why);
        return false;
    }

    bool Truncated(const t_ply_element_ &element, long instance) {
        return Fail(element, instance,
                    in_.Failed() ? "reading the file failed"
                                 : "the file ends before the values the header declares");
    }

    bool Aborted(const t_ply_element_ &element, long instance) {
        return Fail(element, instance, "a read callback stopped the read");
    }

    t_ply_ &ply_;
    Input &in_;
};

} // namespace

bool ReadBody(t_ply_ &ply) {
    return BodyReader(ply).Run();
}

} // namespace ply::detail
