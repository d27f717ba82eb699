// The Java side of the near-end surface, without a Java VM: a hand-filled JNI
// function table that knows the class android/view/Surface and its long field
// mNativeObject, and one Java surface object whose field holds the address of a
// platform surface the engine made. Only the lookups setNearEndSurface makes are
// filled in. Engine (main) thread: a JNIEnv belongs to one thread.
#pragma once
#include <jni.h>

#include <string>
#include <vector>

#include <gui/Surface.h>
#include <utils/StrongPointer.h>

namespace demo {

class SurfaceJni {
public:
    // The Java surface wraps `surface`, which this object keeps alive.
    explicit SurfaceJni(android::sp<android::Surface> surface);
    SurfaceJni(const SurfaceJni&) = delete;
    SurfaceJni& operator=(const SurfaceJni&) = delete;

    JNIEnv* env() { return &mEnv.env; }
    jobject surface() { return reinterpret_cast<jobject>(&mSurfaceObject); }

    // The JNI calls the library made, in order ("FindClass android/view/Surface", ...).
    const std::vector<std::string>& calls() const { return mCalls; }
    // Local references handed out and not deleted.
    int localReferences() const { return mLocalReferences; }

private:
    struct Env {
        JNIEnv env;  // first, so the JNIEnv* leads back to the owner
        SurfaceJni* owner;
    };
    static SurfaceJni* of(JNIEnv* env) { return reinterpret_cast<Env*>(env)->owner; }

    static jclass JNICALL findClass(JNIEnv* env, const char* name);
    static jfieldID JNICALL getFieldId(JNIEnv* env, jclass cls, const char* name,
                                       const char* signature);
    static jlong JNICALL getLongField(JNIEnv* env, jobject object, jfieldID field);
    static void JNICALL deleteLocalRef(JNIEnv* env, jobject object);
    static jboolean JNICALL exceptionCheck(JNIEnv* env);
    static void JNICALL exceptionClear(JNIEnv* env);

    android::sp<android::Surface> mPlatformSurface;
    JNINativeInterface_ mTable{};
    Env mEnv{};
    int mSurfaceClass = 0;       // its address is the class reference
    int mNativeObjectField = 0;  // its address is the field id
    int mSurfaceObject = 0;      // its address is the Java object
    bool mPending = false;       // a Java exception is pending
    int mLocalReferences = 0;
    std::vector<std::string> mCalls;
};

}  // namespace demo
