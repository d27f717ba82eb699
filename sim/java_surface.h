// A Java android/view/Surface for an engine that runs without a Java VM: a
// hand-filled JNI environment with the lookups setNearEndSurface makes (the
// class, its long field "mNativeObject", the field's value, the local reference
// and the exception checks), one Java surface object whose field holds the
// address of a platform surface, and the record of what the library called.
// Engine thread: a JNIEnv belongs to one thread.
#pragma once
#include <jni.h>

#include <string>
#include <vector>

#include <gui/IGraphicBufferProducer.h>
#include <gui/Surface.h>
#include <utils/StrongPointer.h>

namespace sim {

class JavaSurface {
public:
    // A platform surface over a buffer producer of its own, as the display gives one.
    JavaSurface();
    // The Java surface wraps `surface`, which the caller made and this object keeps
    // alive; a null one leaves the field holding 0.
    explicit JavaSurface(android::sp<android::Surface> surface);
    JavaSurface(const JavaSurface&) = delete;
    JavaSurface& operator=(const JavaSurface&) = delete;

    JNIEnv* env() { return &mEnv.env; }
    jobject surface() { return reinterpret_cast<jobject>(&mSurfaceObject); }
    // The producer the camera's preview target becomes once the surface is bound.
    const android::sp<android::IGraphicBufferProducer>& producer() const { return mProducer; }

    // The JNI calls the library made, in order ("FindClass android/view/Surface",
    // "GetFieldID mNativeObject J", "GetLongField", "DeleteLocalRef",
    // "ExceptionCheck", "ExceptionClear").
    const std::vector<std::string>& calls() const { return mCalls; }
    // Local references handed out and not deleted.
    int localReferences() const { return mLocalReferences; }

private:
    struct Env {
        JNIEnv env;  // first, so the JNIEnv* leads back to the owner
        JavaSurface* owner;
    };
    static JavaSurface* of(JNIEnv* env) { return reinterpret_cast<Env*>(env)->owner; }

    static jclass JNICALL findClass(JNIEnv* env, const char* name);
    static jfieldID JNICALL getFieldId(JNIEnv* env, jclass cls, const char* name,
                                       const char* signature);
    static jlong JNICALL getLongField(JNIEnv* env, jobject object, jfieldID field);
    static void JNICALL deleteLocalRef(JNIEnv* env, jobject object);
    static jboolean JNICALL exceptionCheck(JNIEnv* env);
    static void JNICALL exceptionClear(JNIEnv* env);

    android::sp<android::Surface> mPlatformSurface;
    android::sp<android::IGraphicBufferProducer> mProducer;
    JNINativeInterface_ mTable{};
    Env mEnv{};
    int mSurfaceClass = 0;       // its address is the class reference
    int mNativeObjectField = 0;  // its address is the field id
    int mSurfaceObject = 0;      // its address is the Java object
    bool mPending = false;       // a Java exception is pending
    int mLocalReferences = 0;
    std::vector<std::string> mCalls;
};

}  // namespace sim
