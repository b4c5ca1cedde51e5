/*
 * Helpers for the ply tests: file paths under the test binary directory, raw byte file I/O, a
 * shared error log, a full PLY read into plain structures, and shell commands. ReadPly opens the
 * file and reads the header, copying its obj_info lines and its element and property declarations
 * into PlyData. It then registers RecordValue on every property, with that PropertyData as user
 * data, so ply_read fills the values in place. Error messages from every handle opened with
 * RecordError pile up in one static vector that nothing here clears.
 */
#pragma once

#include <ply/Ply.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace ply_test {

inline std::string TempPath(const std::string &name) {
    // For example TempPath("a.ply") gives "<binary dir>/ply_test_a.ply".
    return std::string(ORVO_TEST_BINARY_DIR) + "/ply_test_" + name;
}

inline void WriteBytes(const std::string &path, const std::string &bytes) {
    // Truncates, so a path reused by an earlier test holds only the new bytes.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string ReadBytes(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    // Binary mode keeps the bytes exactly as stored, with no newline translation.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Messages reported through the error callback of the handles under test.
inline std::vector<std::string> &Errors() {
    static std::vector<std::string> errors;
    return errors;
}

// Has the p_ply_error_cb signature; the handle argument is ignored.
inline void RecordError(p_ply, const char *message) {
    Errors().push_back(message);
}

inline bool AnyErrorContains(const std::string &text) {
    for (const std::string &e : Errors()) {
        if (e.find(text) != std::string::npos) {
            return true;
        }
    }
    return false;
}

struct PropertyData {
    std::string name;
    e_ply_type type = PLY_FLOAT32;
    e_ply_type length_type = PLY_UINT8;
    e_ply_type value_type = PLY_FLOAT32;
    std::vector<double> values;  // scalar values, or all list items in order
    std::vector<long> lengths;   // lists: one length per instance
};

struct ElementData {
    std::string name;
    long count = 0;
    std::vector<PropertyData> properties;

    // Returns the first match when names repeat, or nullptr when none matches.
    const PropertyData *Find(const std::string &property) const {
        for (const PropertyData &p : properties) {
            if (p.name == property) {
                return &p;
            }
        }
        return nullptr;
    }
};

// Everything one read yields: the stage reached and every value, collected
// through a callback on every property.
struct PlyData {
    bool opened = false;
    bool header = false;
    bool body = false;
    std::vector<std::string> obj_infos;
    std::vector<ElementData> elements;

    const ElementData *Find(const std::string &element) const {
        for (const ElementData &e : elements) {
            if (e.name == element) {
                return &e;
            }
        }
        return nullptr;
    }
};

inline int RecordValue(p_ply_argument argument) {
    void *pdata = nullptr;
    ply_get_argument_user_data(argument, &pdata, nullptr);
    long length = 0;
    long index = 0;
    ply_get_argument_property(argument, nullptr, &length, &index);
    auto *property = static_cast<PropertyData *>(pdata);
    // A negative index marks the list's length value rather than an item. So a list instance of 3
    // items adds 3 to lengths and three entries to values.
    if (index < 0) {
        property->lengths.push_back(length);
    } else {
        property->values.push_back(ply_get_argument_value(argument));
    }
    // Nonzero lets ply_read go on to the next value.
    return 1;
}

inline PlyData ReadPly(const std::string &path, p_ply_error_cb error_cb = RecordError) {
    PlyData data;
    p_ply ply = ply_open(path.c_str(), error_cb, 0, nullptr);
    if (!ply) {
        return data;
    }
    data.opened = true;
    if (!ply_read_header(ply)) {
        ply_close(ply);
        return data;
    }
    data.header = true;
    for (const char *info = ply_get_next_obj_info(ply, nullptr); info;
         info = ply_get_next_obj_info(ply, info)) {
        data.obj_infos.push_back(info);
    }
    for (p_ply_element element = ply_get_next_element(ply, nullptr); element;
         element = ply_get_next_element(ply, element)) {
        ElementData e;
        const char *name = nullptr;
        ply_get_element_info(element, &name, &e.count);
        e.name = name;
        for (p_ply_property property = ply_get_next_property(element, nullptr); property;
             property = ply_get_next_property(element, property)) {
            PropertyData p;
            const char *pname = nullptr;
            ply_get_property_info(property, &pname, &p.type, &p.length_type, &p.value_type);
            p.name = pname;
            e.properties.push_back(p);
        }
        data.elements.push_back(e);
    }
    // Addresses are final now; register one callback per property.
    for (ElementData &e : data.elements) {
        for (PropertyData &p : e.properties) {
            // The names' c_str pointers and &p stay valid because neither vector grows after this
            // point.
            ply_set_read_cb(ply, e.name.c_str(), p.name.c_str(), RecordValue, &p, 0);
        }
    }
    // Values read before a body failure stay recorded, so a test can see how far the read got.
    data.body = ply_read(ply) != 0;
    ply_close(ply);
    return data;
}

struct CommandResult {
    int status = -1;
    std::string output;
};

// Runs a command through the shell, returning its exit status and standard
// output (standard error is left to the test log).
inline CommandResult RunCommand(const std::string &command) {
    CommandResult result;
    FILE *pipe = popen(command.c_str(), "r");
    if (!pipe) {
        return result;
    }
    char buffer[4096];
    std::size_t got;
    // Reads until the child's standard output ends, so the command has finished writing before
    // pclose waits on it.
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        result.output.append(buffer, got);
    }
    int status = pclose(pipe);
    // A command ended by a signal, like a failed popen, reports -1.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// Whitespace-separated numbers of a text, as doubles.
inline std::vector<double> Numbers(const std::string &text) {
    std::vector<double> numbers;
    std::istringstream in(text);
    double v;
    // Stops at the first token that is not a number and drops the rest of the text.
    while (in >> v) {
        numbers.push_back(v);
    }
    return numbers;
}

} // namespace ply_test
