#pragma once

#include <ply/Ply.h>
#include <ply/detail/PlyTypes.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#if defined(_MSC_VER)
#define PLY_FORCE_INLINE __forceinline
#define PLY_NOINLINE __declspec(noinline)
#else
#define PLY_FORCE_INLINE inline __attribute__((always_inline))
#define PLY_NOINLINE __attribute__((noinline))
#endif

// The opaque handle types of Ply.h. Deques keep the addresses that were handed
// out stable while more elements or properties are added.

struct t_ply_property_ {
    std::string name;
    e_ply_type type = PLY_FLOAT32;
    e_ply_type length_type = PLY_UINT8;
    e_ply_type value_type = PLY_FLOAT32;
    p_ply_element element = nullptr;
    std::size_t index = 0;

    p_ply_read_cb read_cb = nullptr;
    void *pdata = nullptr;
    long idata = 0;
};

struct t_ply_element_ {
    std::string name;
    long ninstances = 0;
    std::size_t index = 0;
    std::deque<t_ply_property_> properties;
};

namespace ply::detail {

// A byte buffer that is not zero-filled: every byte is written by fread or by
// the caller before it is read, and clearing a fresh megabyte on every open was
// most of the time spent on small files.
class RawBuffer {
public:
    char *data() { return bytes_.get(); }
    const char *data() const { return bytes_.get(); }
    std::size_t size() const { return size_; }
    // Keeps what the buffer held, up to the new size.
    void resize(std::size_t n) {
        std::unique_ptr<char[]> grown(new char[n]);
        if (size_ > 0) {
            std::memcpy(grown.get(), bytes_.get(), n < size_ ? n : size_);
        }
        bytes_ = std::move(grown);
        size_ = n;
    }

private:
    std::unique_ptr<char[]> bytes_;
    std::size_t size_ = 0;
};

// Buffered reading of the file that the handle owns. The buffer grows only to
// hold one unit the parser asked for, never to a size read from the file.
class Input {
public:
    explicit Input(FILE *fp);

    // At least `n` bytes at Data(); false when the file ends or fails first.
    bool Ensure(std::size_t n);
    const char *Data() const { return buffer_.data() + pos_; }
    std::size_t Available() const { return end_ - pos_; }
    void Consume(std::size_t n) { pos_ += n; }
    bool Failed() const { return failed_; }

private:
    FILE *fp_;
    RawBuffer buffer_;
    std::size_t pos_ = 0;
    std::size_t end_ = 0;
    bool eof_ = false;
    bool failed_ = false;
};

// Buffered writing; values are packed here and handed to the file in large
// blocks, so nothing reaches the disk per value. The free room is kept as two
// pointers so that the per-value check is one subtraction.
class Output {
public:
    void Attach(FILE *fp);
    bool Attached() const { return fp_ != nullptr; }

    // Room for `n` bytes at the returned pointer, flushing first when needed;
    // null after a failed write.
    char *Reserve(std::size_t n) {
        if (static_cast<std::size_t>(limit_ - cur_) >= n) {
            return cur_;
        }
        return ReserveSlow(n);
    }
    // The same without flushing: null when the buffer is short of room.
    char *Room(std::size_t n) {
        return static_cast<std::size_t>(limit_ - cur_) >= n ? cur_ : nullptr;
    }
    void Commit(std::size_t n) { cur_ += n; }
    bool Append(const char *text, std::size_t n);
    bool Flush();
    bool Failed() const { return failed_; }

private:
    char *ReserveSlow(std::size_t n);

    FILE *fp_ = nullptr;
    RawBuffer buffer_;
    char *cur_ = nullptr;   // next free byte
    char *limit_ = nullptr; // end of the buffer; equal to cur_ once failed
    bool failed_ = false;
};

// One property of the element being written, with its storages resolved.
struct WriteSlot {
    // What the inline path of ply_write may do with this slot.
    enum Fast : std::uint8_t { NONE, FLOAT32, UINT8, OTHER };

    const t_ply_property_ *property = nullptr;
    Storage storage = Storage::Float32;        // scalar: the value; list: the items
    Storage length_storage = Storage::UInt8;   // list only
    bool list = false;
    bool last = false; // the last property of a row
    Fast fast = NONE;
};

enum class Phase { Header, Body, Finished };

} // namespace ply::detail

struct t_ply_ {
    t_ply_() = default;
    t_ply_(const t_ply_ &) = delete;
    t_ply_ &operator=(const t_ply_ &) = delete;
    // The handle owns its file from creation on, so every early exit closes it.
    ~t_ply_() {
        if (fp) {
            std::fclose(fp);
        }
    }

    FILE *fp = nullptr;
    bool writing = false;
    // Resolved byte order or PLY_ASCII; never PLY_DEFAULT.
    e_ply_storage_mode mode = PLY_ASCII;
    p_ply_error_cb error_cb = nullptr;
    long idata = 0;
    void *pdata = nullptr;

    std::deque<t_ply_element_> elements;
    std::deque<std::string> obj_infos;
    ply::detail::Phase phase = ply::detail::Phase::Header;

    std::unique_ptr<ply::detail::Input> input;
    ply::detail::Output output;

    // Write cursor: the value the next ply_write fills. `w_slot` always
    // points somewhere: into `w_slots`, or at `w_stop_slot` before the header
    // and after the last value. The inline path runs only on slots marked
    // fast (binary in this machine's byte order, not stopped).
    const ply::detail::WriteSlot *w_slot = &w_stop_slot;
    ply::detail::WriteSlot w_stop_slot;
    bool w_ready = false; // values are accepted
    bool w_swap = false;
    std::size_t w_element = 0;
    long w_instance = 0;
    long w_instance_count = 0; // of the current element
    std::vector<ply::detail::WriteSlot> w_slots; // of the current element
    long w_list_left = -1; // -1: the next value of a list property is its length
    bool w_done = false;
    bool w_row_open = false; // ascii: a value of the current instance was written
    // A refused or unwritable value stops the body: writing on would shift
    // every later value into the wrong property.
    bool w_stopped = false;
    bool w_stop_reported = false;
};

namespace ply::detail {

// Sends a message to the handle's error callback, or to standard error.
void Report(const t_ply_ &ply, const std::string &message);

bool ReadHeader(t_ply_ &ply);
bool WriteHeader(t_ply_ &ply);
bool ReadBody(t_ply_ &ply);

// Places the cursor on the first value after the header.
void StartBody(t_ply_ &ply);
bool WriteValue(t_ply_ &ply, double value);
bool EndInstance(t_ply_ &ply);
// Describes the first value not yet written, for the close message.
std::string DescribeCursor(const t_ply_ &ply);

// Element and property names become header words: non-empty, printable, no
// white space.
bool IsValidName(const char *name);

// The common case of ply_write, small enough to inline: a binary scalar in
// this machine's byte order that fits its type and does not end its element.
// Returns false without side effects when the value needs the full path
// (lists, ascii, refusals, NaN and infinities, a full buffer).
PLY_FORCE_INLINE bool TryWriteFast(t_ply_ &ply, double value) {
    const WriteSlot *slot = ply.w_slot;
    char *p = ply.output.Room(8);
    if (slot->fast == WriteSlot::NONE || !p) {
        return false;
    }
    const WriteSlot *next = slot + 1;
    if (slot->last) {
        if (ply.w_instance + 1 >= ply.w_instance_count) {
            return false;
        }
        next = ply.w_slots.data();
    }
    if (slot->fast == WriteSlot::FLOAT32) {
        if (!(std::fabs(value) <= static_cast<double>(std::numeric_limits<float>::max()))) {
            return false;
        }
        const float f = static_cast<float>(value);
        std::memcpy(p, &f, 4);
        ply.output.Commit(4);
    } else if (slot->fast == WriteSlot::UINT8) {
        if (!(value > -1.0 && value < 256.0)) {
            return false;
        }
        *p = static_cast<char>(static_cast<std::uint8_t>(value));
        ply.output.Commit(1);
    } else {
        if (!FitsStorage(slot->storage, value)) {
            return false;
        }
        ply.output.Commit(Store<false>(p, slot->storage, value));
    }
    if (slot->last) {
        ++ply.w_instance;
    }
    ply.w_slot = next;
    return true;
}

} // namespace ply::detail
