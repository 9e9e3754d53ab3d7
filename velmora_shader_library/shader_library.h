#ifndef VELMORA_SHADER_LIBRARY_H
#define VELMORA_SHADER_LIBRARY_H

/* The shader library's C interface, version 1. A handle renders one shader-effect bundle
 * offscreen on a GPU device of its own. Calls on one handle are serialised by the handle's own
 * lock; different handles may be used from different threads at once. Every failure returns a
 * negative status (the create functions: NULL) and, when an error buffer is given, a
 * NUL-terminated message; a given error buffer holds the empty string after a success.
 *
 * Error buffers: (NULL, 0) for no message, or a writable buffer of 1 to 65536 bytes.
 * Statuses: 0 success, -1 bad argument, -2 text not UTF-8 or refused by the renderer,
 * -3 output buffer too small, -4 frame failed, -5 internal failure caught, -6 handle poisoned. */

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct vm_shader_library_renderer vm_shader_library_renderer;

uint32_t vm_shader_library_abi_version(void);

vm_shader_library_renderer* vm_shader_library_create(const char* effect_id, char* error, uint64_t error_capacity);

vm_shader_library_renderer* vm_shader_library_create_directory(const char* directory, char* error,
                                                               uint64_t error_capacity);

void vm_shader_library_destroy(vm_shader_library_renderer* renderer);

/* The number of JSON bytes written (without the NUL), or a negative status. */
int64_t vm_shader_library_diagnostics_json(vm_shader_library_renderer* renderer, char* output,
                                           uint64_t output_capacity, char* error, uint64_t error_capacity);

/* width x height x 4 bytes of RGBA8, top row first, into the start of `pixels`. */
int32_t vm_shader_library_render_rgba8(vm_shader_library_renderer* renderer, uint32_t width, uint32_t height,
                                       uint8_t* pixels, uint64_t pixels_capacity, char* error,
                                       uint64_t error_capacity, double app_time_seconds);

int32_t vm_shader_library_replace_directory(vm_shader_library_renderer* renderer, const char* directory,
                                            char* error, uint64_t error_capacity);

int32_t vm_shader_library_set_parameters(vm_shader_library_renderer* renderer, const char* parameters_json,
                                         char* error, uint64_t error_capacity);

#ifdef __cplusplus
}
#endif

#endif
