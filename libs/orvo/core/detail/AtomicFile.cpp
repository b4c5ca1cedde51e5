#include <orvo/core/detail/AtomicFile.h>

#include <cstdio>
#include <fstream>

#include <unistd.h>

namespace orvo::detail {

bool WriteFileAtomically(const std::string& path, const std::function<void(std::ostream&)>& write)
{
    // Beside the target, so that the rename stays within one file system; the
    // process id keeps two writers of one path apart.
    const std::string temporary = path + ".tmp" + std::to_string(::getpid());
    {
        std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
        if (!file)
            return false;
        write(file);
        file.flush();
        const bool written = static_cast<bool>(file);
        file.close();
        if (!written || file.fail()) {
            std::remove(temporary.c_str());
            return false;
        }
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

} // namespace orvo::detail
