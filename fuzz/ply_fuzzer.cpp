// Reads arbitrary bytes as a PLY file through the calls the importers make:
// open, header, a callback on every property, body, close. Any crash, hang,
// leak or oversized allocation is a finding; failures must only be reported.

#include <ply/Ply.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace {

void Quiet(p_ply, const char *) {}

struct Tally {
    long calls = 0;
    long last_instance = -1;
};

// Checks what every caller relies on: lists announce their length first, item
// indices stay below it, instances never go backwards.
int Check(p_ply_argument argument) {
    void *pdata = nullptr;
    long idata = 0;
    ply_get_argument_user_data(argument, &pdata, &idata);
    p_ply_element element = nullptr;
    long instance = 0;
    ply_get_argument_element(argument, &element, &instance);
    p_ply_property property = nullptr;
    long length = 0;
    long index = 0;
    ply_get_argument_property(argument, &property, &length, &index);
    auto *tally = static_cast<Tally *>(pdata);
    long ninstances = 0;
    if (!element || !property || !ply_get_element_info(element, nullptr, &ninstances) ||
        instance < tally->last_instance || instance >= ninstances || length < 0 ||
        index < -1 || (index >= 0 && index >= length)) {
        std::abort();
    }
    tally->last_instance = instance;
    ++tally->calls;
    // Stopping the read from a callback is a path of its own.
    return idata == 0 || ply_get_argument_value(argument) != 13.0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    static int fd = memfd_create("ply_fuzzer", 0);
    if (fd < 0 || ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)) {
        return 0;
    }
    const std::string path = "/proc/self/fd/" + std::to_string(fd);

    p_ply ply = ply_open(path.c_str(), Quiet, 0, nullptr);
    if (!ply) {
        return 0;
    }
    std::vector<Tally> tallies;
    if (ply_read_header(ply)) {
        std::vector<std::pair<std::string, std::string>> names;
        for (const char *info = ply_get_next_obj_info(ply, nullptr); info;
             info = ply_get_next_obj_info(ply, info)) {
        }
        for (p_ply_element e = ply_get_next_element(ply, nullptr); e; e = ply_get_next_element(ply, e)) {
            const char *ename = nullptr;
            ply_get_element_info(e, &ename, nullptr);
            for (p_ply_property p = ply_get_next_property(e, nullptr); p; p = ply_get_next_property(e, p)) {
                const char *pname = nullptr;
                e_ply_type type, length_type, value_type;
                ply_get_property_info(p, &pname, &type, &length_type, &value_type);
                names.emplace_back(ename, pname);
            }
        }
        tallies.resize(names.size());
        for (std::size_t i = 0; i < names.size(); ++i) {
            ply_set_read_cb(ply, names[i].first.c_str(), names[i].second.c_str(), Check,
                            &tallies[i], static_cast<long>(i % 2));
        }
        ply_read(ply);
        // The body is spent; a second read must be refused, not crash.
        ply_read(ply);
    }
    ply_close(ply);
    return 0;
}
