// The hand-filled JNI environment of a Java surface, and its record of the
// library's calls. Engine thread.
#include "sim/java_surface.h"

#include <cstdint>
#include <cstring>
#include <utility>

namespace sim {

// Answers just enough JNI calls for the library to get from a Java surface to the platform surface
// behind it. The constructor fills the function table, and each function finds its JavaSurface
// through of(env), logs the call in mCalls and answers. The path runs from FindClass to GetFieldID
// to GetLongField, where the class and then the field from one step are needed in the next. A
// failed lookup sets mPending, which stays set until ExceptionClear.
JavaSurface::JavaSurface()
    : JavaSurface(new android::Surface(new android::BnGraphicBufferProducer(), true)) {}

// mProducer is taken from mPlatformSurface, so that member must be declared first. A null surface
// is accepted: the producer is then null and getLongField answers 0.
JavaSurface::JavaSurface(android::sp<android::Surface> surface)
    : mPlatformSurface(std::move(surface)),
      mProducer(mPlatformSurface != nullptr ? mPlatformSurface->getIGraphicBufferProducer()
                                            : nullptr) {
    // Only these six entries are set here; a caller that uses another JNI function needs its entry
    // added.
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
    self->mCalls.push_back(std::string("FindClass ") + name);
    if (std::strcmp(name, "android/view/Surface") != 0) {
        self->mPending = true;
        return nullptr;
    }
    // Counts the reference the caller now holds; deleteLocalRef takes it off again, so a balanced
    // run ends where it began.
    ++self->mLocalReferences;
    return reinterpret_cast<jclass>(&self->mSurfaceClass);
}

jfieldID JNICALL JavaSurface::getFieldId(JNIEnv* env, jclass cls, const char* name,
                                         const char* signature) {
    JavaSurface* self = of(env);
    self->mCalls.push_back(std::string("GetFieldID ") + name + " " + signature);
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
    self->mCalls.push_back("GetLongField");
    // A wrong object or field gives 0 without a pending exception, the same answer as for a null
    // platform surface.
    if (object != self->surface() ||
        field != reinterpret_cast<jfieldID>(&self->mNativeObjectField)) {
        return 0;
    }
    return static_cast<jlong>(reinterpret_cast<uintptr_t>(self->mPlatformSurface.get()));
}

// Only the class reference is a local one; the Java surface is the caller's.
void JNICALL JavaSurface::deleteLocalRef(JNIEnv* env, jobject object) {
    JavaSurface* self = of(env);
    self->mCalls.push_back("DeleteLocalRef");
    if (object == reinterpret_cast<jobject>(&self->mSurfaceClass)) --self->mLocalReferences;
}

jboolean JNICALL JavaSurface::exceptionCheck(JNIEnv* env) {
    JavaSurface* self = of(env);
    self->mCalls.push_back("ExceptionCheck");
    // Checking leaves the exception pending, so a second check gives the same answer until
    // exceptionClear runs.
    return self->mPending ? JNI_TRUE : JNI_FALSE;
}

void JNICALL JavaSurface::exceptionClear(JNIEnv* env) {
    JavaSurface* self = of(env);
    self->mCalls.push_back("ExceptionClear");
    self->mPending = false;
}

}  // namespace sim
