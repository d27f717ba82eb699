/* Stand-in for the platform's system properties, held in memory behind a lock,
 * so any thread may read and write them. */
#pragma once

#define PROPERTY_KEY_MAX 32
#define PROPERTY_VALUE_MAX 92

#ifdef __cplusplus
extern "C" {
#endif

/* Copies the value of `key` (or `default_value` when unset) into `value`, which
 * holds PROPERTY_VALUE_MAX bytes; returns the length copied. */
int property_get(const char* key, char* value, const char* default_value);
/* Sets `key`; an empty or null value removes it. Returns 0, or -1 for a key or
 * value that is too long. */
int property_set(const char* key, const char* value);

#ifdef __cplusplus
}
#endif
