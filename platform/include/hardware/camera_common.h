/* Stand-in for the platform's common camera device header: the device version the
 * library asks for when it connects. No state; any thread. */
#pragma once
#include <hardware/hardware.h>

/* The legacy parameter-string camera device. */
#define CAMERA_DEVICE_API_VERSION_1_0 HARDWARE_DEVICE_API_VERSION(1, 0)
