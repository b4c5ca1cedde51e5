/* Compiled as C: the header must serve C callers, which may hand any integer
   where the interface names an enum. */
#include <ply/Ply.h>

p_ply PlyCCreate(const char *name, int mode, p_ply_error_cb error_cb) {
    return ply_create(name, (e_ply_storage_mode)mode, error_cb, 0, NULL);
}

p_ply PlyCCreateToFile(FILE *fp, int mode, p_ply_error_cb error_cb) {
    return ply_create_to_file(fp, (e_ply_storage_mode)mode, error_cb, 0, NULL);
}

int PlyCAddProperty(p_ply ply, const char *name, int type) {
    return ply_add_property(ply, name, (e_ply_type)type, PLY_UCHAR, PLY_UCHAR);
}

int PlyCAddListProperty(p_ply ply, const char *name, int length_type, int value_type) {
    return ply_add_list_property(ply, name, (e_ply_type)length_type, (e_ply_type)value_type);
}
