/*
 * Writes the body of a PLY file one value at a time through a cursor kept in the handle. StartBody
 * places the cursor after the header. Each WriteValue checks the value against the current
 * property's storage, emits it as ascii text or binary bytes into the output buffer, then advances
 * to the next property, instance or element; Settle resolves each element's properties into slots
 * once. A refused or unwritable value stops the body for good, and Recompute keeps the ready flag
 * and the inline TryWriteFast path in step with that and with the end of the body.
 */
#include <ply/detail/PlyFile.h>

#include <charconv>
#include <cmath>
#include <string>

namespace ply::detail {

namespace {

// Elements with no instances or no properties take no values, so the cursor skips them; the reader
// treats them the same way.
bool HasValues(const t_ply_element_ &element) {
    return element.ninstances > 0 && !element.properties.empty();
}

// Keeps the inline path of ply_write off a body that is done or stopped. A
// stopped cursor stays where it is, so messages can still name the property.
void Recompute(t_ply_ &ply) {
    // Once done, the cursor moves to the stop slot, whose fast kind is NONE, so TryWriteFast
    // declines and the call reaches WriteRefused.
    ply.w_ready = !ply.w_done && !ply.w_stopped;
    if (ply.w_done) {
        ply.w_slot = &ply.w_stop_slot;
    } else if (ply.w_stopped) {
        // A stopped body keeps its slots so Describe still works, but clears their fast kind so
        // the inline path cannot write past the failure.
        for (WriteSlot &slot : ply.w_slots) {
            slot.fast = WriteSlot::NONE;
        }
    }
}

// Moves to the first element at or after the cursor that holds values and
// resolves its properties once.
void Settle(t_ply_ &ply) {
    while (ply.w_element < ply.elements.size() && !HasValues(ply.elements[ply.w_element])) {
        ++ply.w_element;
    }
    ply.w_done = ply.w_element >= ply.elements.size();
    // Clearing and refilling w_slots can move its storage, which is why w_slot is set from data()
    // again below.
    ply.w_slots.clear();
    ply.w_instance = 0;
    ply.w_list_left = -1;
    ply.w_instance_count = 0;
    if (!ply.w_done) {
        // Only binary bodies in this machine's byte order get fast kinds, and only for scalars,
        // since a list must track its remaining items.
        const bool inline_path = ply.mode != PLY_ASCII && !ply.w_swap;
        const t_ply_element_ &element = ply.elements[ply.w_element];
        for (const t_ply_property_ &property : element.properties) {
            WriteSlot slot;
            slot.property = &property;
            slot.list = property.type == PLY_LIST;
            slot.storage = StorageOf(slot.list ? property.value_type : property.type);
            slot.length_storage = StorageOf(property.length_type);
            if (inline_path && !slot.list) {
                slot.fast = slot.storage == Storage::Float32 ? WriteSlot::FLOAT32
                            : slot.storage == Storage::UInt8 ? WriteSlot::UINT8
                                                             : WriteSlot::OTHER;
            }
            ply.w_slots.push_back(slot);
        }
        // HasValues ensured the element has at least one property, so back() exists.
        ply.w_slots.back().last = true;
        ply.w_instance_count = element.ninstances;
        ply.w_slot = ply.w_slots.data();
    }
    Recompute(ply);
}

} // namespace

// After the last property of an instance: the next instance or element.
// Ascii instances end with a line break; binary rows need no separator.
bool EndInstance(t_ply_ &ply) {
    ply.w_slot = ply.w_slots.data();
    bool ok = true;
    // A failed newline is reported through the return value, but the cursor still advances.
    if (ply.mode == PLY_ASCII) {
        ply.w_row_open = false;
        ok = ply.output.Append("\n", 1);
    }
    // With 3 instances, the third completed row takes w_instance to 3 and moves on to the next
    // element.
    if (++ply.w_instance >= ply.elements[ply.w_element].ninstances) {
        ++ply.w_element;
        Settle(ply);
    }
    return ok;
}

namespace {

std::string Describe(const t_ply_ &ply) {
    const t_ply_element_ &element = ply.elements[ply.w_element];
    const t_ply_property_ &property = *ply.w_slot->property;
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
    Recompute(ply);
    Report(ply, "ply_write: " + why);
    return false;
}

// Shortest text that reads back to the same stored value.
bool EmitAscii(t_ply_ &ply, Storage storage, double value) {
    // 64 bytes cover the separating space plus the shortest text of any double or long long.
    char *p = ply.output.Reserve(64);
    if (!p) {
        return false;
    }
    char *const start = p;
    if (ply.w_row_open) {
        *p++ = ' ';
    }
    std::to_chars_result result{};
    switch (storage) {
        case Storage::Float32:
            // Casting to float makes to_chars print the shortest text of the stored float32, not
            // of the wider double.
            result = std::to_chars(p, start + 64, static_cast<float>(value));
            break;
        case Storage::Float64: result = std::to_chars(p, start + 64, value); break;
        default:
            // Integer storages print the value with any fraction dropped.
            result = std::to_chars(p, start + 64, static_cast<long long>(std::trunc(value)));
            break;
    }
    ply.output.Commit(static_cast<std::size_t>(result.ptr - start));
    ply.w_row_open = true;
    return true;
}

inline bool Emit(t_ply_ &ply, Storage storage, double value) {
    if (ply.mode == PLY_ASCII) {
        return EmitAscii(ply, storage, value);
    }
    // 8 bytes hold the widest storage, a float64; Commit takes the byte count Store returns.
    char *p = ply.output.Reserve(8);
    if (!p) {
        return false;
    }
    ply.output.Commit(ply.w_swap ? Store<true>(p, storage, value)
                                  : Store<false>(p, storage, value));
    return true;
}

bool WriteListValue(t_ply_ &ply, const WriteSlot &slot, double value) {
    // A negative count means this value is the list's length. NaN fails the range test because
    // every comparison with it is false.
    if (ply.w_list_left < 0) {
        if (!(value >= 0 && value <= static_cast<double>(MAX_COUNT)) ||
            value != std::trunc(value) || !FitsStorage(slot.length_storage, value)) {
            return Stop(ply, "list length " + ValueText(value) + " for " + Describe(ply) +
                                 " is not a whole number that " +
                                 TypeWord(slot.property->length_type) +
                                 " holds (at most 2147483647)");
        }
        if (!Emit(ply, slot.length_storage, value)) {
            return Stop(ply, "writing the file failed");
        }
        // For a length of 3, the next three values are items, each lowering the count; after the
        // third it reaches 0.
        ply.w_list_left = static_cast<long>(value);
    } else {
        if (!FitsStorage(slot.storage, value)) {
            return Stop(ply, "value " + ValueText(value) + " for " + Describe(ply) +
                                 " is outside the range of " +
                                 TypeWord(slot.property->value_type));
        }
        if (!Emit(ply, slot.storage, value)) {
            return Stop(ply, "writing the file failed");
        }
        --ply.w_list_left;
    }
    // A length of 0 lands here straight away, so an empty list ends the property right after its
    // length.
    if (ply.w_list_left > 0) {
        return true;
    }
    ply.w_list_left = -1;
    if (!ply.w_slot->last) {
        ++ply.w_slot;
        return true;
    }
    // EndInstance fails only when the ascii newline cannot be written.
    return EndInstance(ply) || Stop(ply, "writing the file failed");
}

bool WriteRefused(t_ply_ &ply, double value) {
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
    // Not stopped yet not ready means every value the header declared has already been written.
    Report(ply, "ply_write: value " + ValueText(value) +
                    " is past the end of the body the header declares");
    return false;
}

} // namespace

void StartBody(t_ply_ &ply) {
    ply.w_swap = ply.mode != PLY_ASCII &&
                 (ply.mode == PLY_LITTLE_ENDIAN) != MachineIsLittleEndian();
    ply.w_element = 0;
    ply.w_row_open = false;
    Settle(ply);
}

bool WriteValue(t_ply_ &ply, double value) {
    // Not ready covers both a finished and a stopped body; WriteRefused tells them apart.
    if (!ply.w_ready) {
        return WriteRefused(ply, value);
    }
    const WriteSlot &slot = *ply.w_slot;
    if (slot.list) {
        return WriteListValue(ply, slot, value);
    }
    if (!FitsStorage(slot.storage, value)) {
        return Stop(ply, "value " + ValueText(value) + " for " + Describe(ply) +
                             " is outside the range of " + TypeWord(slot.property->type));
    }
    if (!Emit(ply, slot.storage, value)) {
        return Stop(ply, "writing the file failed");
    }
    if (!ply.w_slot->last) {
        ++ply.w_slot;
        return true;
    }
    return EndInstance(ply) || Stop(ply, "writing the file failed");
}

std::string DescribeCursor(const t_ply_ &ply) {
    // When done, w_slot points at the stop slot, which has no property, so Describe cannot be
    // used.
    if (ply.w_done) {
        return "nothing";
    }
    return Describe(ply);
}

} // namespace ply::detail
