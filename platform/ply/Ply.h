#pragma once

// Reading and writing PLY files (ascii, binary little- and big-endian) through
// a small C interface: a handle per file, elements and properties described
// in the header, values handed one at a time as doubles.
//
// A handle belongs to one thread at a time; distinct handles share nothing.
// Every call that can fail reports the reason through the handle's error
// callback (standard error when none was given) and returns 0 or null.

#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct t_ply_ *p_ply;
typedef struct t_ply_element_ *p_ply_element;
typedef struct t_ply_property_ *p_ply_property;
typedef struct t_ply_argument_ *p_ply_argument;

// How the body is stored. PLY_DEFAULT writes the byte order of this machine.
typedef enum e_ply_storage_mode_ {
    PLY_BIG_ENDIAN,
    PLY_LITTLE_ENDIAN,
    PLY_ASCII,
    PLY_DEFAULT
} e_ply_storage_mode;

// The sized names and the classic names are distinct codes because each
// reproduces its own word in the header ("int32" versus "int"); both spell
// the same storage. PLY_UIN32 keeps the historical spelling callers use.
typedef enum e_ply_type {
    PLY_INT8, PLY_UINT8, PLY_INT16, PLY_UINT16,
    PLY_INT32, PLY_UIN32, PLY_FLOAT32, PLY_FLOAT64,
    PLY_CHAR, PLY_UCHAR, PLY_SHORT, PLY_USHORT,
    PLY_INT, PLY_UINT, PLY_FLOAT, PLY_DOUBLE,
    PLY_LIST
} e_ply_type;

// Receives a message when a call fails; without one the message goes to
// standard error.
typedef void (*p_ply_error_cb)(p_ply ply, const char *message);

// Called once per value during ply_read; for a list property first with the
// length (value index -1), then once per item. Returning 0 aborts the read.
typedef int (*p_ply_read_cb)(p_ply_argument argument);

// --- reading ---------------------------------------------------------------

// Opens a file for reading and checks its magic; the header is read by
// ply_read_header.
p_ply ply_open(const char *name, p_ply_error_cb error_cb, long idata, void *pdata);
int ply_read_header(p_ply ply);

// Iteration: pass null for the first item, the previous item for the next;
// null marks the end.
const char *ply_get_next_obj_info(p_ply ply, const char *last);
p_ply_element ply_get_next_element(p_ply ply, p_ply_element last);
p_ply_property ply_get_next_property(p_ply_element element, p_ply_property last);
// Any out pointer may be null.
int ply_get_element_info(p_ply_element element, const char **name, long *ninstances);
int ply_get_property_info(p_ply_property property, const char **name, e_ply_type *type,
                          e_ply_type *length_type, e_ply_type *value_type);

// Registers the callback of one property; returns the element's instance
// count, 0 when the element or property does not exist.
long ply_set_read_cb(p_ply ply, const char *element_name, const char *property_name,
                     p_ply_read_cb read_cb, void *pdata, long idata);
// Reads the whole body once, calling the registered callbacks in file order.
int ply_read(p_ply ply);

// Queries valid only inside a read callback. The argument is laid out here,
// not hidden, so that these compile into the callback: a read then costs one
// indirect call per value instead of four calls whose out-parameters pass
// through memory, which would triple the time of a binary read.
struct t_ply_argument_ {
    p_ply_element element;
    long instance_index;
    p_ply_property property;
    long length;      // 1 for a scalar, the list's length for a list
    long value_index; // -1 for a list's length, else the item number
    double value;
    void *pdata;
    long idata;
};

static inline int ply_get_argument_user_data(p_ply_argument argument, void **pdata, long *idata) {
    if (!argument) {
        return 0;
    }
    if (pdata) {
        *pdata = argument->pdata;
    }
    if (idata) {
        *idata = argument->idata;
    }
    return 1;
}

static inline int ply_get_argument_element(p_ply_argument argument, p_ply_element *element,
                                           long *instance_index) {
    if (!argument) {
        return 0;
    }
    if (element) {
        *element = argument->element;
    }
    if (instance_index) {
        *instance_index = argument->instance_index;
    }
    return 1;
}

static inline int ply_get_argument_property(p_ply_argument argument, p_ply_property *property,
                                            long *length, long *value_index) {
    if (!argument) {
        return 0;
    }
    if (property) {
        *property = argument->property;
    }
    if (length) {
        *length = argument->length;
    }
    if (value_index) {
        *value_index = argument->value_index;
    }
    return 1;
}

static inline double ply_get_argument_value(p_ply_argument argument) {
    return argument ? argument->value : 0.0;
}

// --- writing ---------------------------------------------------------------

p_ply ply_create(const char *name, e_ply_storage_mode storage_mode, p_ply_error_cb error_cb,
                 long idata, void *pdata);
// Takes ownership of an open file: it is closed by ply_close, or at once when
// the handle cannot be made.
p_ply ply_create_to_file(FILE *file_pointer, e_ply_storage_mode storage_mode,
                         p_ply_error_cb error_cb, long idata, void *pdata);

int ply_add_element(p_ply ply, const char *name, long ninstances);
// type PLY_LIST uses length_type and value_type; otherwise they are ignored.
int ply_add_property(p_ply ply, const char *name, e_ply_type type, e_ply_type length_type,
                     e_ply_type value_type);
int ply_add_list_property(p_ply ply, const char *name, e_ply_type length_type,
                          e_ply_type value_type);
// Object-info lines always precede the elements in the header.
int ply_add_obj_info(p_ply ply, const char *obj_info);
int ply_write_header(p_ply ply);
// Writes the next value of the body (a list's length first, then its items),
// converted to the property's type; a value the type cannot hold is refused.
int ply_write(p_ply ply, double value);

// Flushes what is buffered and closes the file; returns 0 when that fails or
// when a written header was not followed by all the values it promised.
int ply_close(p_ply ply);

#ifdef __cplusplus
}
#endif
