// A JNI environment for tests of setNearEndSurface without a Java VM: a
// hand-filled function table with the lookups the library makes, a Java surface
// whose mNativeObject field holds a chosen value, and lookups that can be made
// to fail with a pending exception. One thread, the test's own.
#pragma once

#include <jni.h>

#include <cstring>
#include <string>
#include <vector>

namespace pellex_test {

class FakeJni {
public:
    FakeJni() {
        mTable.FindClass = &FakeJni::findClass;
        mTable.GetFieldID = &FakeJni::getFieldId;
        mTable.GetLongField = &FakeJni::getLongField;
        mTable.DeleteLocalRef = &FakeJni::deleteLocalRef;
        mTable.ExceptionCheck = &FakeJni::exceptionCheck;
        mTable.ExceptionOccurred = &FakeJni::exceptionOccurred;
        mTable.ExceptionClear = &FakeJni::exceptionClear;
        mTable.ExceptionDescribe = &FakeJni::exceptionDescribe;
        mEnv.env.functions = &mTable;
        mEnv.owner = this;
    }
    FakeJni(const FakeJni&) = delete;
    FakeJni& operator=(const FakeJni&) = delete;

    JNIEnv* env() { return &mEnv.env; }
    // The Java surface object.
    jobject surface() { return reinterpret_cast<jobject>(&mSurfaceObject); }

    // What the Java surface's mNativeObject field holds.
    void setNativeObject(const void* address) {
        mNativeObject = static_cast<jlong>(reinterpret_cast<uintptr_t>(address));
    }
    void setNativeObjectValue(jlong value) { mNativeObject = value; }
    // The class is missing (FindClass throws) or has no such field (GetFieldID throws).
    void failFindClass() { mClassFound = false; }
    void failGetFieldId() { mFieldFound = false; }

    bool exceptionPending() const { return mPending; }
    // Every call the library made, in order: "FindClass android/view/Surface",
    // "GetFieldID mNativeObject J", "GetLongField", "DeleteLocalRef", "ExceptionCheck",
    // "ExceptionOccurred", "ExceptionClear", "ExceptionDescribe".
    const std::vector<std::string>& calls() const { return mCalls; }
    int localReferences() const { return mLocalReferences; }

    // What GetLongField answers when asked for another object or field.
    static constexpr jlong kWrongRead = 0x7e57bad;

private:
    struct Env {
        JNIEnv env;  // first, so the JNIEnv* the library gets leads back to the owner
        FakeJni* owner;
    };

    static FakeJni* of(JNIEnv* env) { return reinterpret_cast<Env*>(env)->owner; }

    static jclass JNICALL findClass(JNIEnv* env, const char* name) {
        FakeJni* self = of(env);
        self->mCalls.push_back(std::string("FindClass ") + name);
        if (!self->mClassFound || std::strcmp(name, "android/view/Surface") != 0) {
            self->mPending = true;  // NoClassDefFoundError
            return nullptr;
        }
        ++self->mLocalReferences;
        return reinterpret_cast<jclass>(&self->mSurfaceClass);
    }

    static jfieldID JNICALL getFieldId(JNIEnv* env, jclass cls, const char* name,
                                       const char* signature) {
        FakeJni* self = of(env);
        self->mCalls.push_back(std::string("GetFieldID ") + name + " " + signature);
        const bool known = cls == reinterpret_cast<jclass>(&self->mSurfaceClass) &&
                           std::strcmp(name, "mNativeObject") == 0 &&
                           std::strcmp(signature, "J") == 0;
        if (!self->mFieldFound || !known) {
            self->mPending = true;  // NoSuchFieldError
            return nullptr;
        }
        return reinterpret_cast<jfieldID>(&self->mNativeObjectField);
    }

    static jlong JNICALL getLongField(JNIEnv* env, jobject object, jfieldID field) {
        FakeJni* self = of(env);
        self->mCalls.push_back("GetLongField");
        // The library must read the field it looked up from the object it was given.
        if (object != self->surface() ||
            field != reinterpret_cast<jfieldID>(&self->mNativeObjectField)) {
            return kWrongRead;
        }
        return self->mNativeObject;
    }

    static void JNICALL deleteLocalRef(JNIEnv* env, jobject object) {
        FakeJni* self = of(env);
        self->mCalls.push_back("DeleteLocalRef");
        if (object == reinterpret_cast<jobject>(&self->mSurfaceClass)) --self->mLocalReferences;
    }

    static jboolean JNICALL exceptionCheck(JNIEnv* env) {
        FakeJni* self = of(env);
        self->mCalls.push_back("ExceptionCheck");
        return self->mPending ? JNI_TRUE : JNI_FALSE;
    }

    static jthrowable JNICALL exceptionOccurred(JNIEnv* env) {
        FakeJni* self = of(env);
        self->mCalls.push_back("ExceptionOccurred");
        return self->mPending ? reinterpret_cast<jthrowable>(&self->mThrowable) : nullptr;
    }

    static void JNICALL exceptionClear(JNIEnv* env) {
        FakeJni* self = of(env);
        self->mCalls.push_back("ExceptionClear");
        self->mPending = false;
    }

    static void JNICALL exceptionDescribe(JNIEnv* env) {
        FakeJni* self = of(env);
        self->mCalls.push_back("ExceptionDescribe");
        self->mPending = false;  // as the VM does: describing clears
    }

    JNINativeInterface_ mTable{};
    Env mEnv{};
    int mSurfaceClass = 0;
    int mNativeObjectField = 0;
    int mSurfaceObject = 0;
    int mThrowable = 0;
    jlong mNativeObject = 0;
    bool mClassFound = true;
    bool mFieldFound = true;
    bool mPending = false;
    int mLocalReferences = 0;
    std::vector<std::string> mCalls;
};

}  // namespace pellex_test
