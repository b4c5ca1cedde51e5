#include <kitbase/kitbase_version.h>

#include <cstdio>
#include <cstring>

int main()
{
    const char* loaded = kitbase_library_version();
    if (std::strcmp(loaded, KITBASE_VERSION_STRING) != 0) {
        std::fprintf(stderr, "installed kitbase is %s, headers say %s\n", loaded, KITBASE_VERSION_STRING);
        return 1;
    }
    std::printf("kitbase %s\n", loaded);
    return 0;
}
