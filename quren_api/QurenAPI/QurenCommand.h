/* The raw entry to the control service's JSON protocol: a client that builds
 * its own requests sends them here and receives the answer bytes as the
 * service sent them (the JSON text, and for answers with a data block the
 * zero byte and the block behind it). Plain C, so that any language that can
 * call C can use it. */
#pragma once

#include <quren_api/quren_api_export.h>

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Receives the answer: its bytes, their count and the caller's context. The
 * bytes live only for the duration of the call. The result is ignored. */
typedef int (*tav_command_answer_callback)(const char* answer, uint64_t length, void* context);

/* Sends request, a zero-terminated JSON request text (request_length is not
 * read: the text ends at its zero byte), and waits up to timeout_ms for the
 * answer; the first call connects to the service. Returns 0 when the answer
 * came (on_answer was called once with it, unless it is null), 1 when it did
 * not come in time, 2 on any other failure (no service, a null request). An
 * error text inside the answer is the caller's to read. Any thread. */
QUREN_API_EXPORT int tav_command_execute(const char* request, uint64_t request_length, uint32_t timeout_ms,
                                         tav_command_answer_callback on_answer, void* context);

#ifdef __cplusplus
}
#endif
