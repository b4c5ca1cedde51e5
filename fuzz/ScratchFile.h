#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace fuzz_util {

// A file of this process's own in $TMPDIR (or /tmp) for readers that only take
// a path, removed when the object goes. Define it at namespace scope, before
// anything that uses it at exit: it is then built before them and removed
// after them. A function-local static built on first use would already be
// destroyed when an earlier-defined remover runs, and the file would stay.
class ScratchFile
{
public:
    ScratchFile(const std::string& stem, const std::string& extension)
        : path_(Folder() + "/" + stem + "_" + std::to_string(::getpid()) + extension)
    {
    }
    ~ScratchFile() { std::remove(path_.c_str()); }
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;

    const std::string& Path() const { return path_; }

private:
    static std::string Folder()
    {
        const char* folder = std::getenv("TMPDIR");
        return folder && *folder ? folder : "/tmp";
    }

    std::string path_;
};

} // namespace fuzz_util
