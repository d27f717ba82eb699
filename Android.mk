# Builds lib-pellex.so in a level-25 platform tree from the same sources as the
# CMake build: 32-bit, gnu++14, with clang and the CMake build's warnings as
# errors, against the platform's own libraries, exporting only the engine's
# interface (the same version script). The stand-in platform, the simulator, the
# tests, the benchmarks and the fuzzers are not part of it; tests/check_android_mk.py
# keeps this file in step with the CMake build.
LOCAL_PATH := $(call my-dir)

include $(CLEAR_VARS)

LOCAL_MODULE := lib-pellex
LOCAL_MODULE_TAGS := optional
LOCAL_MULTILIB := 32
LOCAL_CLANG := true

LOCAL_SRC_FILES := \
    api/exports.cpp \
    core/client.cpp \
    core/globals.cpp \
    core/admission.cpp \
    core/channel_life.cpp \
    core/frame_gate.cpp \
    core/mailbox.cpp \
    core/waits.cpp \
    core/worker.cpp \
    connection/open.cpp \
    connection/release.cpp \
    connection/death_watch.cpp \
    preview/preview_start.cpp \
    preview/fps_range.cpp \
    preview/orientation.cpp \
    preview/surface.cpp \
    preview/settings.cpp \
    preview/parameter_text.cpp \
    recording/events.cpp \
    recording/buffer_client.cpp \
    recording/recording.cpp \
    recording/status_reports.cpp \
    recording/video_consumer.cpp

# The media hardware header the buffer-queue consumer reads includes the OpenMAX
# headers, which the tree's global includes do not reach.
LOCAL_C_INCLUDES := \
    $(LOCAL_PATH) \
    $(JNI_H_INCLUDE) \
    frameworks/native/include/media/openmax

LOCAL_CFLAGS := -Wall -Wextra -Werror -Wthread-safety -fvisibility=hidden
LOCAL_CPPFLAGS := -std=gnu++14 -fvisibility-inlines-hidden

# The version script, and -z nodelete: the library stays mapped once loaded, since its
# worker or a frame delivery may still run its code after the engine closes it.
LOCAL_LDFLAGS := -Wl,--version-script=$(LOCAL_PATH)/api/lib-pellex.map -Wl,-z,nodelete
LOCAL_ADDITIONAL_DEPENDENCIES := $(LOCAL_PATH)/api/lib-pellex.map

LOCAL_SHARED_LIBRARIES := \
    libbinder \
    libcamera_client \
    libgui \
    libutils \
    liblog \
    libcutils

include $(BUILD_SHARED_LIBRARY)
