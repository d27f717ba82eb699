/* Stand-in for the platform's hardware module header: only the version packing the
 * camera constants are written in. No state; any thread. */
#pragma once

/* A major and minor version in one number: major in bits 8-15, minor in bits 0-7. */
#define HARDWARE_MAKE_API_VERSION(maj, min) ((((maj)&0xff) << 8) | ((min)&0xff))
#define HARDWARE_DEVICE_API_VERSION(maj, min) HARDWARE_MAKE_API_VERSION(maj, min)
