/* Stand-in for the platform's native handle: a counted list of file
 * descriptors and integers. Created and deleted by its owner. */
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

typedef struct native_handle {
    int version; /* sizeof(native_handle_t) */
    int numFds;
    int numInts;
    int data[0]; /* numFds descriptors, then numInts integers */
} native_handle_t;

native_handle_t* native_handle_create(int numFds, int numInts);
int native_handle_delete(native_handle_t* h);

#ifdef __cplusplus
}
#endif
