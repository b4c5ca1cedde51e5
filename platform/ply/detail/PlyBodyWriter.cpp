#include <ply/detail/PlyFile.h>

#include <charconv>
#include <cmath>
#include <string>

namespace ply::detail {

namespace {

bool HasValues(const t_ply_element_ &element) {
    return element.ninstances > 0 && !element.properties.empty();
}

// Moves to the first element at or after the cursor that holds values.
void Settle(t_ply_ &ply) {
    while (ply.w_element < ply.elements.size() && !HasValues(ply.elements[ply.w_element])) {
        ++ply.w_element;
    }
    ply.w_done = ply.w_element >= ply.elements.size();
}

// Ends an ascii instance with a line break; binary rows need no separator.
bool EndInstance(t_ply_ &ply) {
    if (ply.mode != PLY_ASCII) {
        return true;
    }
    ply.w_row_open = false;
    return ply.output->Append("\n", 1);
}

// After a value: to the next list item, property, instance or element.
bool Advance(t_ply_ &ply, bool wrote_length, long length) {
    const t_ply_element_ &element = ply.elements[ply.w_element];
    const t_ply_property_ &property = element.properties[ply.w_property];
    if (property.type == PLY_LIST) {
        if (wrote_length) {
            ply.w_list_left = length;
            ply.w_list_index = 0;
        } else {
            --ply.w_list_left;
            ++ply.w_list_index;
        }
        if (ply.w_list_left > 0) {
            return true;
        }
    }
    ply.w_list_left = -1;
    if (++ply.w_property < element.properties.size()) {
        return true;
    }
    ply.w_property = 0;
    bool ok = EndInstance(ply);
    if (++ply.w_instance < element.ninstances) {
        return ok;
    }
    ply.w_instance = 0;
    ++ply.w_element;
    Settle(ply);
    return ok;
}

std::string Describe(const t_ply_ &ply) {
    const t_ply_element_ &element = ply.elements[ply.w_element];
    const t_ply_property_ &property = element.properties[ply.w_property];
    return "property \"" + property.name + "\" of element \"" + element.name + "\" instance " +
           std::to_string(ply.w_instance);
}

std::string ValueText(double value) {
    char text[64];
    auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

bool Stop(t_ply_ &ply, const std::string &why) {
    ply.w_stopped = true;
    ply.w_stop_reported = false;
    Report(ply, "ply_write: " + why);
    return false;
}

bool Emit(t_ply_ &ply, Storage storage, double value) {
    Output &out = *ply.output;
    if (ply.mode != PLY_ASCII) {
        char *p = out.Reserve(8);
        if (!p) {
            return false;
        }
        const bool swap = (ply.mode == PLY_LITTLE_ENDIAN) != MachineIsLittleEndian();
        out.Commit(swap ? Store<true>(p, storage, value) : Store<false>(p, storage, value));
        return true;
    }
    // Shortest text that reads back to the same stored value.
    char *p = out.Reserve(64);
    if (!p) {
        return false;
    }
    char *start = p;
    if (ply.w_row_open) {
        *p++ = ' ';
    }
    std::to_chars_result result{};
    switch (storage) {
        case Storage::Float32:
            result = std::to_chars(p, start + 64, static_cast<float>(value));
            break;
        case Storage::Float64: result = std::to_chars(p, start + 64, value); break;
        default:
            result = std::to_chars(p, start + 64, static_cast<long long>(std::trunc(value)));
            break;
    }
    out.Commit(static_cast<std::size_t>(result.ptr - start));
    ply.w_row_open = true;
    return true;
}

} // namespace

void StartBody(t_ply_ &ply) {
    ply.w_element = 0;
    ply.w_property = 0;
    ply.w_instance = 0;
    ply.w_list_left = -1;
    ply.w_list_index = 0;
    ply.w_row_open = false;
    Settle(ply);
}

bool WriteValue(t_ply_ &ply, double value) {
    if (ply.w_stopped) {
        // Said once: a caller that keeps writing after a failure would
        // otherwise flood the error output with one line per value.
        if (!ply.w_stop_reported) {
            ply.w_stop_reported = true;
            Report(ply, "ply_write: the body was stopped by an earlier failure; "
                        "further values are ignored");
        }
        return false;
    }
    if (ply.w_done) {
        Report(ply, "ply_write: value " + ValueText(value) +
                        " is past the end of the body the header declares");
        return false;
    }
    const t_ply_property_ &property = ply.elements[ply.w_element].properties[ply.w_property];
    const bool is_length = property.type == PLY_LIST && ply.w_list_left < 0;
    e_ply_type type = property.type;
    long length = 0;
    if (property.type == PLY_LIST) {
        type = is_length ? property.length_type : property.value_type;
    }
    const Storage storage = StorageOf(type);
    if (is_length) {
        if (!(value >= 0 && value <= static_cast<double>(MAX_COUNT)) ||
            value != std::trunc(value) || !FitsStorage(storage, value)) {
            return Stop(ply, "list length " + ValueText(value) + " for " + Describe(ply) +
                                 " is not a whole number that " + TypeWord(type) +
                                 " holds (at most 2147483647)");
        }
        length = static_cast<long>(value);
    } else if (!FitsStorage(storage, value)) {
        return Stop(ply, "value " + ValueText(value) + " for " + Describe(ply) +
                             " is outside the range of " + TypeWord(type));
    }
    if (!Emit(ply, storage, value)) {
        return Stop(ply, "writing the file failed");
    }
    if (!Advance(ply, is_length, length)) {
        return Stop(ply, "writing the file failed");
    }
    return true;
}

std::string DescribeCursor(const t_ply_ &ply) {
    if (ply.w_done) {
        return "nothing";
    }
    return Describe(ply);
}

} // namespace ply::detail
