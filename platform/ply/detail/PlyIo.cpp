#include <ply/detail/PlyFile.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

#include <sys/stat.h>

namespace ply::detail {

namespace {
// Large enough that a warm page cache is copied at memory speed, small enough
// to stay in the last-level cache next to the caller's arrays.
constexpr std::size_t IO_BLOCK = std::size_t(1) << 20;
} // namespace

Input::Input(FILE *fp) : fp_(fp) {
    // A small file gets a buffer of its own size: most files opened are small,
    // and a fresh megabyte per open costs more than reading them.
    std::size_t size = IO_BLOCK;
    struct stat info {};
    if (fstat(fileno(fp), &info) == 0 && S_ISREG(info.st_mode) && info.st_size >= 0) {
        const long at = std::ftell(fp);
        const auto left = static_cast<std::uint64_t>(info.st_size) - static_cast<std::uint64_t>(at > 0 && at <= info.st_size ? at : 0);
        if (left < size) {
            size = left > 0 ? static_cast<std::size_t>(left) : 1;
        }
    }
    buffer_.resize(size);
}

bool Input::Ensure(std::size_t n) {
    if (end_ - pos_ >= n) {
        return true;
    }
    if (eof_ || failed_) {
        return false;
    }
    // Keep the unread tail, then top the buffer up as far as it goes.
    std::size_t tail = end_ - pos_;
    if (pos_ > 0 && tail > 0) {
        std::memmove(buffer_.data(), buffer_.data() + pos_, tail);
    }
    pos_ = 0;
    end_ = tail;
    if (buffer_.size() < n) {
        // Doubling up to the usual block, so that a file larger than its size
        // said at open (still being written, or a special file reporting 0)
        // is not read through a buffer grown byte by byte.
        const std::size_t doubled = buffer_.size() < IO_BLOCK / 2 ? buffer_.size() * 2 : IO_BLOCK;
        buffer_.resize(n > doubled ? n : doubled);
    }
    while (end_ < n) {
        std::size_t got = std::fread(buffer_.data() + end_, 1, buffer_.size() - end_, fp_);
        end_ += got;
        if (got == 0) {
            if (std::ferror(fp_)) {
                failed_ = true;
            } else {
                eof_ = true;
            }
            return false;
        }
    }
    return true;
}

void Output::Attach(FILE *fp) {
    fp_ = fp;
    buffer_.resize(IO_BLOCK);
    cur_ = buffer_.data();
    limit_ = cur_ + buffer_.size();
}

char *Output::ReserveSlow(std::size_t n) {
    if (failed_ || !fp_ || !Flush()) {
        return nullptr;
    }
    if (buffer_.size() < n) {
        buffer_.resize(n);
        cur_ = buffer_.data();
        limit_ = cur_ + buffer_.size();
    }
    return cur_;
}

bool Output::Append(const char *text, std::size_t n) {
    char *p = Reserve(n);
    if (!p) {
        return false;
    }
    std::memcpy(p, text, n);
    Commit(n);
    return true;
}

bool Output::Flush() {
    if (failed_ || !fp_) {
        return false;
    }
    const std::size_t used = static_cast<std::size_t>(cur_ - buffer_.data());
    if (used > 0 && std::fwrite(buffer_.data(), 1, used, fp_) != used) {
        failed_ = true;
    } else if (std::fflush(fp_) != 0) {
        failed_ = true;
    }
    cur_ = buffer_.data();
    // No room once failed, so Reserve falls to the slow path and says so.
    limit_ = failed_ ? cur_ : cur_ + buffer_.size();
    return !failed_;
}

void Report(const t_ply_ &ply, const std::string &message) {
    if (ply.error_cb) {
        ply.error_cb(const_cast<t_ply_ *>(&ply), message.c_str());
    } else {
        std::fprintf(stderr, "ply: %s\n", message.c_str());
    }
}

bool IsValidName(const char *name) {
    if (!name || !*name) {
        return false;
    }
    for (const char *c = name; *c; ++c) {
        unsigned char u = static_cast<unsigned char>(*c);
        if (u <= ' ' || u == 0x7f) {
            return false;
        }
    }
    return true;
}

int TypeFromWord(const char *word, std::size_t length) {
    for (int t = PLY_INT8; t <= PLY_LIST; ++t) {
        const char *candidate = TypeWord(static_cast<e_ply_type>(t));
        if (std::strlen(candidate) == length && std::memcmp(candidate, word, length) == 0) {
            return t;
        }
    }
    return -1;
}

} // namespace ply::detail
