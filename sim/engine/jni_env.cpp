// The hand-filled JNI environment of the near-end surface. Engine thread.
#include "jni_env.h"

#include <cstdint>
#include <cstring>
#include <utility>

namespace demo {

// Answers a few JNI calls from plain fields, so code that expects a Java surface can fetch a
// native pointer from it. The constructor points the environment at a table inside this object and
// stores the owner beside it, which is how each static callback finds its state again. A caller
// looks up the class, then the field, then reads the long; a failed lookup leaves an exception
// pending until it is cleared. Every call is logged first, failed ones included.
SurfaceJni::SurfaceJni(android::sp<android::Surface> surface)
    : mPlatformSurface(std::move(surface)) {
    mTable.FindClass = &SurfaceJni::findClass;
    mTable.GetFieldID = &SurfaceJni::getFieldId;
    mTable.GetLongField = &SurfaceJni::getLongField;
    mTable.DeleteLocalRef = &SurfaceJni::deleteLocalRef;
    mTable.ExceptionCheck = &SurfaceJni::exceptionCheck;
    mTable.ExceptionClear = &SurfaceJni::exceptionClear;
    mEnv.env.functions = &mTable;
    mEnv.owner = this;
}

// Any other class is missing, as in a VM without it: NoClassDefFoundError.
jclass JNICALL SurfaceJni::findClass(JNIEnv* env, const char* name) {
    SurfaceJni* self = of(env);
    self->mCalls.push_back(std::string("FindClass ") + name);
    if (std::strcmp(name, "android/view/Surface") != 0) {
        self->mPending = true;
        return nullptr;
    }
    ++self->mLocalReferences;
    return reinterpret_cast<jclass>(&self->mSurfaceClass);
}

jfieldID JNICALL SurfaceJni::getFieldId(JNIEnv* env, jclass cls, const char* name,
                                        const char* signature) {
    SurfaceJni* self = of(env);
    self->mCalls.push_back(std::string("GetFieldID ") + name + " " + signature);
    // The class must be the very reference findClass gave out, since references are compared by
    // address.
    if (cls != reinterpret_cast<jclass>(&self->mSurfaceClass) ||
        std::strcmp(name, "mNativeObject") != 0 || std::strcmp(signature, "J") != 0) {
        self->mPending = true;  // NoSuchFieldError
        return nullptr;
    }
    return reinterpret_cast<jfieldID>(&self->mNativeObjectField);
}

// Java keeps the platform surface's address in a long.
jlong JNICALL SurfaceJni::getLongField(JNIEnv* env, jobject object, jfieldID field) {
    SurfaceJni* self = of(env);
    self->mCalls.push_back("GetLongField");
    // A foreign object or field id reads as 0 and, unlike a failed lookup, raises no exception.
    if (object != self->surface() ||
        field != reinterpret_cast<jfieldID>(&self->mNativeObjectField)) {
        return 0;
    }
    // The address is lent without a new strong reference; it holds only while mPlatformSurface
    // keeps the surface alive.
    return static_cast<jlong>(reinterpret_cast<uintptr_t>(self->mPlatformSurface.get()));
}

void JNICALL SurfaceJni::deleteLocalRef(JNIEnv* env, jobject object) {
    SurfaceJni* self = of(env);
    self->mCalls.push_back("DeleteLocalRef");
    // Balances the increment in findClass; deleting any other reference is logged but not counted.
    if (object == reinterpret_cast<jobject>(&self->mSurfaceClass)) --self->mLocalReferences;
}

jboolean JNICALL SurfaceJni::exceptionCheck(JNIEnv* env) {
    SurfaceJni* self = of(env);
    self->mCalls.push_back("ExceptionCheck");
    return self->mPending ? JNI_TRUE : JNI_FALSE;
}

void JNICALL SurfaceJni::exceptionClear(JNIEnv* env) {
    SurfaceJni* self = of(env);
    self->mCalls.push_back("ExceptionClear");
    self->mPending = false;
}

}  // namespace demo
