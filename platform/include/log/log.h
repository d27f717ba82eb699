/* Stand-in for the platform log. Lines go to the installed logger, or by
 * default to standard error in logcat's shape. Any thread. */
#pragma once
#include <android/log.h>
