/* A client of the raw command entry written in C: it proves that the public
 * header is C and that the entry links by its plain name. */
#include <quren_api/QurenAPI/QurenCommand.h>

#include <string.h>

#ifdef __cplusplus
#error "this file is compiled as C"
#endif

int CallCommandEntryFromC(const char* request, uint32_t timeout, tav_command_answer_callback onAnswer, void* context)
{
    /* The length is not read; give one that would take the bytes behind the
     * zero byte if it were. */
    return tav_command_execute(request, (uint64_t)strlen(request) + 64u, timeout, onAnswer, context);
}
