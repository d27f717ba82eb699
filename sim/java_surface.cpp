// The hand-filled JNI environment of a Java surface. Engine thread.
#include "sim/java_surface.h"

#include <cstdint>
#include <cstring>

namespace sim {

JavaSurface::JavaSurface()
    : mProducer(new android::BnGraphicBufferProducer()),
      mPlatformSurface(new android::Surface(mProducer, true)) {
    mTable.FindClass = &JavaSurface::findClass;
    mTable.GetFieldID = &JavaSurface::getFieldId;
    mTable.GetLongField = &JavaSurface::getLongField;
    mTable.DeleteLocalRef = &JavaSurface::deleteLocalRef;
    mTable.ExceptionCheck = &JavaSurface::exceptionCheck;
    mTable.ExceptionClear = &JavaSurface::exceptionClear;
    mEnv.env.functions = &mTable;
    mEnv.owner = this;
}

// Any other class is missing, as in a VM without it: NoClassDefFoundError.
jclass JNICALL JavaSurface::findClass(JNIEnv* env, const char* name) {
    JavaSurface* self = of(env);
    if (std::strcmp(name, "android/view/Surface") != 0) {
        self->mPending = true;
        return nullptr;
    }
    return reinterpret_cast<jclass>(&self->mSurfaceClass);
}

jfieldID JNICALL JavaSurface::getFieldId(JNIEnv* env, jclass cls, const char* name,
                                         const char* signature) {
    JavaSurface* self = of(env);
    if (cls != reinterpret_cast<jclass>(&self->mSurfaceClass) ||
        std::strcmp(name, "mNativeObject") != 0 || std::strcmp(signature, "J") != 0) {
        self->mPending = true;  // NoSuchFieldError
        return nullptr;
    }
    return reinterpret_cast<jfieldID>(&self->mNativeObjectField);
}

// Java keeps the platform surface's address in a long.
jlong JNICALL JavaSurface::getLongField(JNIEnv* env, jobject object, jfieldID field) {
    JavaSurface* self = of(env);
    if (object != self->surface() ||
        field != reinterpret_cast<jfieldID>(&self->mNativeObjectField)) {
        return 0;
    }
    return static_cast<jlong>(reinterpret_cast<uintptr_t>(self->mPlatformSurface.get()));
}

// The class reference is the object's own; nothing to free.
void JNICALL JavaSurface::deleteLocalRef(JNIEnv* /*env*/, jobject /*object*/) {}

jboolean JNICALL JavaSurface::exceptionCheck(JNIEnv* env) {
    return of(env)->mPending ? JNI_TRUE : JNI_FALSE;
}

void JNICALL JavaSurface::exceptionClear(JNIEnv* env) { of(env)->mPending = false; }

}  // namespace sim
