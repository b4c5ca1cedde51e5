/*
 * Implements the C interface for reading and writing PLY files, all through one t_ply_ handle
 * whose phase moves from Header to Body to Finished. A reader calls ply_open, which checks the
 * first line, then ply_read_header, then walks elements, properties and obj_info lines and
 * registers read callbacks, then makes one ply_read pass. A writer calls ply_create or
 * ply_create_to_file, defines elements, properties and obj_info lines while the phase is Header,
 * then calls ply_write_header and one ply_write per value. ply_close flushes, checks that the body
 * is complete, closes the file and frees the handle. Most entry points run inside Guard, so
 * exceptions become a zero or null result, and messages go through the handle's error callback or
 * to standard error.
 */
#include <ply/Ply.h>
#include <ply/detail/PlyFile.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <new>
#include <string>

using ply::detail::Phase;
using ply::detail::Report;

namespace {

// Messages for calls made without a usable handle go to standard error.
void ReportTo(const t_ply_ *ply, const std::string &message) {
    if (ply) {
        Report(*ply, message);
    } else {
        std::fprintf(stderr, "ply: %s\n", message.c_str());
    }
}

// The C interface is a boundary: nothing may unwind through the caller, so
// every exception (including one thrown by a read callback) becomes a failure.
template <typename R, typename F>
R Guard(const t_ply_ *ply, const char *call, R failure, F &&body) {
    try {
        // On success the body's own return value passes through unchanged; the failure value is
        // returned only after a catch has reported the exception, for example as "ply_add_element:
        // " followed by what().
        return body();
    } catch (const std::exception &e) {
        ReportTo(ply, std::string(call) + ": " + e.what());
    } catch (...) {
        ReportTo(ply, std::string(call) + ": unknown exception");
    }
    return failure;
}

std::string Quoted(const char *text) {
    // A null text prints as an empty pair of quotes, so building a message never dereferences
    // null.
    return std::string("\"") + (text ? text : "") + "\"";
}

// C callers may pass any integer as an enum; reading the bits as an int keeps
// the check itself well defined in C++.
template <typename Enum>
int Raw(const Enum &value) {
    // The assert makes the memcpy below fill raw exactly, with no bytes left uninitialised.
    static_assert(sizeof(Enum) == sizeof(int), "enums of the C interface are int-sized");
    int raw;
    std::memcpy(&raw, &value, sizeof raw);
    return raw;
}

bool IsStorageMode(int mode) {
    // Accepts every int from PLY_BIG_ENDIAN to PLY_DEFAULT inclusive and rejects all others, so a
    // bad value is refused before any cast back to the enum.
    return mode >= PLY_BIG_ENDIAN && mode <= PLY_DEFAULT;
}

e_ply_storage_mode Resolve(e_ply_storage_mode mode) {
    if (mode != PLY_DEFAULT) {
        return mode;
    }
    // PLY_DEFAULT is replaced by the machine's own byte order, so a handle's stored mode is never
    // PLY_DEFAULT.
    return ply::detail::MachineIsLittleEndian() ? PLY_LITTLE_ENDIAN : PLY_BIG_ENDIAN;
}

// The shared precondition of every defining call: a handle made for writing whose header has not
// been written. Once ply_write_header has run, whether it succeeded or failed, the phase has left
// Header and every later definition is refused.
bool CanDefine(const t_ply_ *ply, const char *call) {
    if (!ply) {
        ReportTo(nullptr, std::string(call) + ": no handle");
        return false;
    }
    if (!ply->writing || ply->phase != Phase::Header) {
        Report(*ply, std::string(call) + ": the handle does not take header definitions "
                                         "(opened for reading, or header already written)");
        return false;
    }
    return true;
}

// Consumes the first line, which must be exactly "ply" (LF or CRLF).
bool ReadMagic(t_ply_ &ply) {
    ply::detail::Input &in = *ply.input;
    // "ply\r\n" fails this first test because its fourth byte is '\r' and not '\n', so it falls
    // through to the five-byte form below.
    if (in.Ensure(4) && std::memcmp(in.Data(), "ply\n", 4) == 0) {
        in.Consume(4);
        return true;
    }
    if (in.Ensure(5) && std::memcmp(in.Data(), "ply\r\n", 5) == 0) {
        in.Consume(5);
        return true;
    }
    // Returns false both for wrong bytes and for a failed read; ply_open tells the two apart with
    // Failed().
    return false;
}

int AddProperty(p_ply ply, const char *call, const char *name, int type, int length_type,
                int value_type) {
    if (!CanDefine(ply, call)) {
        return 0;
    }
    // Properties always attach to the element added last, so the order of calls defines the
    // structure: add an element, then its properties.
    if (ply->elements.empty()) {
        Report(*ply, std::string(call) + ": property " + Quoted(name) +
                         " added before any element");
        return 0;
    }
    if (!ply::detail::IsValidName(name)) {
        Report(*ply, std::string(call) + ": invalid property name " + Quoted(name));
        return 0;
    }
    // For a list, the length type must be an integer type and the value type a scalar; for any
    // other type both arguments are ignored and not stored.
    if (type == PLY_LIST) {
        if (!ply::detail::IsIntegerType(length_type)) {
            Report(*ply, std::string(call) + ": the length type of list " + Quoted(name) +
                             " must be an integer type");
            return 0;
        }
        if (!ply::detail::IsScalarType(value_type)) {
            Report(*ply, std::string(call) + ": invalid value type for list " + Quoted(name));
            return 0;
        }
    } else if (!ply::detail::IsScalarType(type)) {
        Report(*ply, std::string(call) + ": invalid type for property " + Quoted(name));
        return 0;
    }
    t_ply_element_ &element = ply->elements.back();
    t_ply_property_ &property = element.properties.emplace_back();
    property.name = name;
    property.type = static_cast<e_ply_type>(type);
    if (type == PLY_LIST) {
        property.length_type = static_cast<e_ply_type>(length_type);
        property.value_type = static_cast<e_ply_type>(value_type);
    }
    property.element = &element;
    // The position within its element, which ply_get_next_property uses to step to the next
    // property.
    property.index = element.properties.size() - 1;
    return 1;
}

} // namespace

extern "C" {

p_ply ply_open(const char *name, p_ply_error_cb error_cb, long idata, void *pdata) {
    return Guard<p_ply>(nullptr, "ply_open", nullptr, [&]() -> p_ply {
        // Held by unique_ptr so every early return frees it; only release() at the end hands it to
        // the caller, who frees it with ply_close.
        auto handle = std::make_unique<t_ply_>();
        handle->error_cb = error_cb;
        handle->idata = idata;
        handle->pdata = pdata;
        if (!name) {
            Report(*handle, "ply_open: no file name");
            return nullptr;
        }
        // Binary mode keeps the bytes unchanged, so ReadMagic sees a CRLF first line as it is.
        FILE *fp = std::fopen(name, "rb");
        if (!fp) {
            Report(*handle, std::string("ply_open: cannot open ") + Quoted(name) + ": " +
                                std::strerror(errno));
            return nullptr;
        }
        handle->fp = fp;
        handle->input = std::make_unique<ply::detail::Input>(fp);
        if (!ReadMagic(*handle)) {
            Report(*handle, handle->input->Failed()
                                ? std::string("ply_open: cannot read ") + Quoted(name) + ": " +
                                      std::strerror(errno)
                                : std::string("ply_open: ") + Quoted(name) +
                                      " is not a PLY file (its first line is not \"ply\")");
            return nullptr;
        }
        return handle.release();
    });
}

int ply_read_header(p_ply ply) {
    return Guard<int>(ply, "ply_read_header", 0, [&]() -> int {
        if (!ply) {
            ReportTo(nullptr, "ply_read_header: no handle");
            return 0;
        }
        // Only a reading handle still in Header phase may read the header, so a second call is
        // refused.
        if (ply->writing || ply->phase != Phase::Header) {
            Report(*ply, "ply_read_header: the header was already read, or the handle writes");
            return 0;
        }
        if (!ply::detail::ReadHeader(*ply)) {
            // A failed header ends the handle, and ply_read then refuses it.
            ply->phase = Phase::Finished;
            return 0;
        }
        ply->phase = Phase::Body;
        return 1;
    });
}

const char *ply_get_next_obj_info(p_ply ply, const char *last) {
    if (!ply) {
        return nullptr;
    }
    if (!last) {
        return ply->obj_infos.empty() ? nullptr : ply->obj_infos.front().c_str();
    }
    // Matches by pointer identity, so the caller must pass back the exact pointer an earlier call
    // returned; a copy of the text yields null, and so does the last entry, since the loop stops
    // one short of the end.
    for (std::size_t i = 0; i + 1 < ply->obj_infos.size(); ++i) {
        if (ply->obj_infos[i].c_str() == last) {
            return ply->obj_infos[i + 1].c_str();
        }
    }
    return nullptr;
}

p_ply_element ply_get_next_element(p_ply ply, p_ply_element last) {
    if (!ply) {
        return nullptr;
    }
    std::size_t next = last ? last->index + 1 : 0;
    // The first test runs first and short-circuits, so last->index is known to be in range before
    // it is used as an index. With three elements and last at index 2, next is 3 and the result is
    // null. The second test rejects an element of another handle.
    if (next >= ply->elements.size() || (last && &ply->elements[last->index] != last)) {
        return nullptr;
    }
    return &ply->elements[next];
}

p_ply_property ply_get_next_property(p_ply_element element, p_ply_property last) {
    if (!element) {
        return nullptr;
    }
    std::size_t next = last ? last->index + 1 : 0;
    // The back pointer rejects a property that belongs to a different element.
    if (next >= element->properties.size() || (last && last->element != element)) {
        return nullptr;
    }
    return &element->properties[next];
}

int ply_get_element_info(p_ply_element element, const char **name, long *ninstances) {
    if (!element) {
        return 0;
    }
    // Any null out-parameter is skipped, so a caller can ask for one field alone.
    if (name) {
        *name = element->name.c_str();
    }
    if (ninstances) {
        *ninstances = element->ninstances;
    }
    return 1;
}

int ply_get_property_info(p_ply_property property, const char **name, e_ply_type *type,
                          e_ply_type *length_type, e_ply_type *value_type) {
    if (!property) {
        return 0;
    }
    if (name) {
        *name = property->name.c_str();
    }
    if (type) {
        *type = property->type;
    }
    if (length_type) {
        *length_type = property->length_type;
    }
    if (value_type) {
        *value_type = property->value_type;
    }
    return 1;
}

// Returns the element's instance count, so 0 means either that no match was found or that the
// element has no instances. A second call for the same property replaces the earlier callback.
long ply_set_read_cb(p_ply ply, const char *element_name, const char *property_name,
                     p_ply_read_cb read_cb, void *pdata, long idata) {
    if (!ply || ply->writing || !element_name || !property_name) {
        return 0;
    }
    // A name the file lacks registers nothing and is not an error: callers
    // offer every spelling they understand.
    for (t_ply_element_ &element : ply->elements) {
        if (element.name != element_name) {
            continue;
        }
        for (t_ply_property_ &property : element.properties) {
            if (property.name == property_name) {
                property.read_cb = read_cb;
                property.pdata = pdata;
                property.idata = idata;
                return element.ninstances;
            }
        }
        // Only the first element with a matching name is searched.
        return 0;
    }
    return 0;
}

int ply_read(p_ply ply) {
    return Guard<int>(ply, "ply_read", 0, [&]() -> int {
        if (!ply) {
            ReportTo(nullptr, "ply_read: no handle");
            return 0;
        }
        if (ply->writing) {
            Report(*ply, "ply_read: the handle was created for writing");
            return 0;
        }
        // The order of calls is enforced here: the header must be read first, and the body can be
        // read only once.
        if (ply->phase == Phase::Header) {
            Report(*ply, "ply_read: the header has not been read");
            return 0;
        }
        if (ply->phase == Phase::Finished) {
            Report(*ply, "ply_read: the body was already read");
            return 0;
        }
        // One pass only: after it, success or not, the file position is spent.
        ply->phase = Phase::Finished;
        return ply::detail::ReadBody(*ply) ? 1 : 0;
    });
}

p_ply ply_create_to_file(FILE *file_pointer, e_ply_storage_mode storage_mode,
                         p_ply_error_cb error_cb, long idata, void *pdata) {
    // Ownership of the file passes here at once, so every failure closes it.
    FILE *owned = file_pointer;
    // owned is cleared once the handle holds the file, so the fclose below runs only when the
    // handle never took it, including when an exception is thrown before then.
    p_ply result = Guard<p_ply>(nullptr, "ply_create_to_file", nullptr, [&]() -> p_ply {
        auto handle = std::make_unique<t_ply_>();
        handle->error_cb = error_cb;
        handle->idata = idata;
        handle->pdata = pdata;
        handle->writing = true;
        // With a null file, owned is null too, so nothing is closed.
        if (!file_pointer) {
            Report(*handle, "ply_create_to_file: no file");
            return nullptr;
        }
        const int mode = Raw(storage_mode);
        if (!IsStorageMode(mode)) {
            Report(*handle, "ply_create_to_file: invalid storage mode " + std::to_string(mode));
            return nullptr;
        }
        handle->mode = Resolve(static_cast<e_ply_storage_mode>(mode));
        handle->output.Attach(file_pointer);
        handle->fp = file_pointer;
        owned = nullptr;
        return handle.release();
    });
    if (!result && owned) {
        std::fclose(owned);
    }
    return result;
}

p_ply ply_create(const char *name, e_ply_storage_mode storage_mode, p_ply_error_cb error_cb,
                 long idata, void *pdata) {
    // Refuse before creating anything, so a bad call leaves no empty file.
    const int mode = Raw(storage_mode);
    if (!name || !IsStorageMode(mode)) {
        // A stack handle used only to route the message through the caller's callback with its
        // idata and pdata.
        t_ply_ probe;
        probe.error_cb = error_cb;
        probe.idata = idata;
        probe.pdata = pdata;
        Report(probe, !name ? std::string("ply_create: no file name")
                            : "ply_create: invalid storage mode " +
                                  std::to_string(mode));
        return nullptr;
    }
    FILE *fp = std::fopen(name, "wb");
    if (!fp) {
        t_ply_ probe;
        probe.error_cb = error_cb;
        probe.idata = idata;
        probe.pdata = pdata;
        Report(probe, std::string("ply_create: cannot create ") + Quoted(name) + ": " +
                          std::strerror(errno));
        return nullptr;
    }
    // The mode is already checked; on failure ply_create_to_file closes fp itself, so nothing
    // leaks here.
    return ply_create_to_file(fp, static_cast<e_ply_storage_mode>(mode), error_cb, idata, pdata);
}

int ply_add_element(p_ply ply, const char *name, long ninstances) {
    return Guard<int>(ply, "ply_add_element", 0, [&]() -> int {
        if (!CanDefine(ply, "ply_add_element")) {
            return 0;
        }
        if (!ply::detail::IsValidName(name)) {
            Report(*ply, "ply_add_element: invalid element name " + Quoted(name));
            return 0;
        }
        // The count is checked before the element is stored, so a refused element leaves the list
        // unchanged.
        if (ninstances < 0 || ninstances > ply::detail::MAX_COUNT) {
            Report(*ply, "ply_add_element: instance count " + std::to_string(ninstances) +
                             " of element " + Quoted(name) + " is outside 0 to 2147483647");
            return 0;
        }
        t_ply_element_ &element = ply->elements.emplace_back();
        element.name = name;
        element.ninstances = ninstances;
        // The position within the handle, which ply_get_next_element uses to step to the next
        // element.
        element.index = ply->elements.size() - 1;
        return 1;
    });
}

int ply_add_property(p_ply ply, const char *name, e_ply_type type, e_ply_type length_type,
                     e_ply_type value_type) {
    return Guard<int>(ply, "ply_add_property", 0, [&]() -> int {
        return AddProperty(ply, "ply_add_property", name, Raw(type), Raw(length_type),
                           Raw(value_type));
    });
}

int ply_add_list_property(p_ply ply, const char *name, e_ply_type length_type,
                          e_ply_type value_type) {
    return Guard<int>(ply, "ply_add_list_property", 0, [&]() -> int {
        // The list form forces the type to PLY_LIST, so both calls share one validation path in
        // AddProperty.
        return AddProperty(ply, "ply_add_list_property", name, PLY_LIST, Raw(length_type),
                           Raw(value_type));
    });
}

int ply_add_obj_info(p_ply ply, const char *obj_info) {
    return Guard<int>(ply, "ply_add_obj_info", 0, [&]() -> int {
        if (!CanDefine(ply, "ply_add_obj_info")) {
            return 0;
        }
        if (!obj_info) {
            Report(*ply, "ply_add_obj_info: no text");
            return 0;
        }
        // A line break would end the header line early and corrupt the header.
        if (std::strpbrk(obj_info, "\r\n")) {
            Report(*ply, "ply_add_obj_info: the text contains a line break");
            return 0;
        }
        ply->obj_infos.emplace_back(obj_info);
        return 1;
    });
}

int ply_write_header(p_ply ply) {
    return Guard<int>(ply, "ply_write_header", 0, [&]() -> int {
        if (!CanDefine(ply, "ply_write_header")) {
            return 0;
        }
        // A failed header ends the handle so nothing more is written; StartBody runs only once the
        // phase is Body.
        if (!ply::detail::WriteHeader(*ply)) {
            ply->phase = Phase::Finished;
            return 0;
        }
        ply->phase = Phase::Body;
        ply::detail::StartBody(*ply);
        return 1;
    });
}

// Everything but the common case: kept out of line so that ply_write itself
// needs no stack frame.
PLY_NOINLINE static int WriteSlow(p_ply ply, double value) {
    // Reached whenever TryWriteFast declines, including a null handle or a wrong phase; those
    // produce messages here, and otherwise WriteValue makes the checked write.
    return Guard<int>(ply, "ply_write", 0, [&]() -> int {
        if (!ply) {
            ReportTo(nullptr, "ply_write: no handle");
            return 0;
        }
        if (!ply->writing || ply->phase != Phase::Body) {
            Report(*ply, "ply_write: the header has not been written");
            return 0;
        }
        return ply::detail::WriteValue(*ply, value) ? 1 : 0;
    });
}

int ply_write(p_ply ply, double value) {
    // The fast path returns 1 without Guard; every value it declines goes through the slow path,
    // which reports the cause.
    if (ply && ply::detail::TryWriteFast(*ply, value)) {
        return 1;
    }
    return WriteSlow(ply, value);
}

int ply_close(p_ply ply) {
    if (!ply) {
        ReportTo(nullptr, "ply_close: no handle");
        return 0;
    }
    // The handle is freed on every return, exception included, so the caller must not use ply
    // after this call whatever it returns.
    std::unique_ptr<t_ply_> owner(ply);
    return Guard<int>(ply, "ply_close", 0, [&]() -> int {
        bool ok = true;
        // A reading handle is not attached to the output, so it skips the flush and the
        // completeness check.
        if (ply->writing && ply->output.Attached()) {
            if (!ply->output.Flush()) {
                Report(*ply, std::string("ply_close: writing the file failed: ") +
                                 std::strerror(errno));
                ok = false;
            }
            // A body cut short must not pass for a good file.
            if (ply->phase == Phase::Body && !ply->w_done) {
                // DescribeCursor names the point where writing stopped, so the message shows what
                // is missing.
                Report(*ply, "ply_close: the body is incomplete; missing from " +
                                 ply::detail::DescribeCursor(*ply));
                ok = false;
            }
        }
        if (ply->fp) {
            FILE *fp = ply->fp;
            // Cleared first, so the handle no longer holds the file whatever fclose returns.
            ply->fp = nullptr;
            if (std::fclose(fp) != 0) {
                Report(*ply, std::string("ply_close: closing the file failed: ") +
                                 std::strerror(errno));
                ok = false;
            }
        }
        // Each check runs even after an earlier one failed, so every problem gets its own message.
        return ok ? 1 : 0;
    });
}

} // extern "C"
