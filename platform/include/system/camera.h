/* Stand-in for the platform's camera constants. */
#pragma once
#include <stdint.h>

/* Message types are single bits, so several travel in one mask joined with OR (ERROR and FOCUS
   give 0x0005), while commands and facings are plain numbers compared whole. */
enum {
    CAMERA_MSG_ERROR = 0x0001,
    CAMERA_MSG_SHUTTER = 0x0002,
    CAMERA_MSG_FOCUS = 0x0004,
    CAMERA_MSG_ZOOM = 0x0008,
    CAMERA_MSG_PREVIEW_FRAME = 0x0010,
    CAMERA_MSG_VIDEO_FRAME = 0x0020,
    CAMERA_MSG_POSTVIEW_FRAME = 0x0040,
    CAMERA_MSG_RAW_IMAGE = 0x0080,
    CAMERA_MSG_COMPRESSED_IMAGE = 0x0100,
};

enum {
    CAMERA_ERROR_UNKNOWN = 1,
    CAMERA_ERROR_RELEASED = 2,
    CAMERA_ERROR_SERVER_DIED = 100,
};

enum {
    CAMERA_CMD_START_SMOOTH_ZOOM = 1,
    CAMERA_CMD_STOP_SMOOTH_ZOOM = 2,
    CAMERA_CMD_SET_DISPLAY_ORIENTATION = 3,
};

enum {
    CAMERA_FACING_BACK = 0,
    CAMERA_FACING_FRONT = 1,
    CAMERA_FACING_EXTERNAL = 2,
};

/* Declared but not defined, so with this header alone faces can be passed on but not indexed. */
typedef struct camera_face camera_face_t;
typedef struct camera_frame_metadata {
    int32_t number_of_faces;
    camera_face_t* faces;
} camera_frame_metadata_t;
