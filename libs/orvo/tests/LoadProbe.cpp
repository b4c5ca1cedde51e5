// Loads the framework library the way a host that links none of the project's
// libraries would: dlopen, two exported calls (the second makes the engine),
// dlclose without Terminate. Prints whether the library is still mapped
// afterwards; anything that goes wrong ends with a non-zero status.
#include <dlfcn.h>

#include <cstdio>
#include <fstream>
#include <string>

namespace {

// The mangled names of orvo::SetAssetDirectory(const std::string&) and
// orvo::Engine::Existing().
const char* const kSetAssetDirectory =
    "_ZN4orvo17SetAssetDirectoryERKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEE";
const char* const kExisting = "_ZN4orvo6Engine8ExistingEv";
const char* const kGetVersion = "_ZN4orvo10GetVersionEv";

bool Mapped(const std::string& name)
{
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);)
        if (line.find(name) != std::string::npos)
            return true;
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
        return 2;
    void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        std::fprintf(stderr, "%s\n", dlerror());
        return 3;
    }
    // utils::Version is three ints returned in registers; only its presence matters here.
    struct Version
    {
        unsigned major, minor, patch;
    };
    auto getVersion = reinterpret_cast<Version (*)()>(dlsym(library, kGetVersion));
    auto setAssets = reinterpret_cast<void (*)(const std::string&)>(dlsym(library, kSetAssetDirectory));
    auto existing = reinterpret_cast<void* (*)()>(dlsym(library, kExisting));
    if (getVersion == nullptr || setAssets == nullptr || existing == nullptr)
        return 4;
    const Version version = getVersion();
    if (existing() != nullptr)
        return 5; // no engine before the first call that needs one
    setAssets(argv[2]);
    if (existing() == nullptr)
        return 6;
    std::printf("version %u.%u.%u\n", version.major, version.minor, version.patch);
    if (dlclose(library) != 0)
        return 7;
    std::printf("mapped after dlclose: %s\n", Mapped("liborvo.so") ? "yes" : "no");
    return 0;
}
