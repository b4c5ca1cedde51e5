#pragma once

#include <ply/Ply.h>
#include <ply/detail/PlyTypes.h>

#include <cstddef>
#include <cstdio>
#include <deque>
#include <memory>
#include <string>
#include <vector>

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

struct t_ply_argument_ {
    p_ply_element element = nullptr;
    long instance_index = 0;
    p_ply_property property = nullptr;
    long length = 0;
    long value_index = 0;
    double value = 0.0;
    void *pdata = nullptr;
    long idata = 0;
};

namespace ply::detail {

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
    std::vector<char> buffer_;
    std::size_t pos_ = 0;
    std::size_t end_ = 0;
    bool eof_ = false;
    bool failed_ = false;
};

// Buffered writing; values are packed here and handed to the file in large
// blocks, so nothing reaches the disk per value.
class Output {
public:
    explicit Output(FILE *fp);

    // Room for `n` bytes at the returned pointer, flushing first when needed;
    // null after a failed write.
    char *Reserve(std::size_t n);
    void Commit(std::size_t n) { end_ += n; }
    bool Append(const char *text, std::size_t n);
    bool Flush();
    bool Failed() const { return failed_; }

private:
    FILE *fp_;
    std::vector<char> buffer_;
    std::size_t end_ = 0;
    bool failed_ = false;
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
    std::unique_ptr<ply::detail::Output> output;

    // Write cursor: the slot the next ply_write fills.
    std::size_t w_element = 0;
    std::size_t w_property = 0;
    long w_instance = 0;
    long w_list_left = -1; // -1: the next value of a list property is its length
    long w_list_index = 0;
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

// Places the cursor on the first value slot after the header.
void StartBody(t_ply_ &ply);
bool WriteValue(t_ply_ &ply, double value);
// Describes the first slot not yet written, for the close message.
std::string DescribeCursor(const t_ply_ &ply);

// Element and property names become header words: non-empty, printable, no
// white space.
bool IsValidName(const char *name);

} // namespace ply::detail
