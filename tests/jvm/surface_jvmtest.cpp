// setNearEndSurface driven through a real Java VM: the library finds the native
// surface behind a Java android.view.Surface, and a failed class lookup leaves a
// cleared exception and no change behind. A process holds one VM at most, so
// each case starts its own and needs a process of its own (as ctest runs them).
#include <jni.h>

#include <mutex>
#include <string>

#include "call_helpers.h"

namespace {

using pellex_test::CallTest;

struct References {
    android::sp<android::Surface> surface;
    android::sp<android::IGraphicBufferProducer> producer;
    android::sp<ANativeWindow> window;
};

References currentReferences() {
    std::lock_guard<std::mutex> lock(gSurfaceLock);
    return References{surfaceNear, gproducer, mPreviewNativeWindow};
}

// Starts the process's VM with `classpath`; null when a VM already runs here
// (its class path may not be the one asked for) or cannot be started.
JNIEnv* startVm(const std::string& classpath) {
    JavaVM* running = nullptr;
    jsize count = 0;
    if (JNI_GetCreatedJavaVMs(&running, 1, &count) != JNI_OK || count > 0) return nullptr;
    std::string option = "-Djava.class.path=" + classpath;
    JavaVMOption options[1];
    options[0].optionString = option.data();
    options[0].extraInfo = nullptr;
    JavaVMInitArgs args{};
    args.version = JNI_VERSION_1_8;
    args.nOptions = 1;
    args.options = options;
    args.ignoreUnrecognized = JNI_FALSE;
    JavaVM* vm = nullptr;
    JNIEnv* env = nullptr;
    if (JNI_CreateJavaVM(&vm, reinterpret_cast<void**>(&env), &args) != JNI_OK) return nullptr;
    return env;
}

// A Java android.view.Surface whose mNativeObject holds `address`.
jobject javaSurface(JNIEnv* env, jlong address) {
    jclass surfaceClass = env->FindClass("android/view/Surface");
    if (surfaceClass == nullptr) return nullptr;
    jmethodID constructor = env->GetMethodID(surfaceClass, "<init>", "(J)V");
    if (constructor == nullptr) return nullptr;
    return env->NewObject(surfaceClass, constructor, address);
}

class SurfaceJvmTest : public CallTest {};

TEST_F(SurfaceJvmTest, FindsTheNativeSurfaceBehindTheJavaObject) {
    JNIEnv* env = startVm(PELLEX_TEST_CLASSPATH);
    if (env == nullptr) GTEST_SKIP() << "a Java VM runs in this process already";
    ASSERT_NO_FATAL_FAILURE(openCamera());
    jobject surface =
        javaSurface(env, static_cast<jlong>(reinterpret_cast<uintptr_t>(surface_.surface.get())));
    ASSERT_NE(nullptr, surface);

    EXPECT_EQ(0, setNearEndSurface(env, surface));

    EXPECT_FALSE(env->ExceptionCheck());
    EXPECT_EQ(surface_.surface, currentReferences().surface);
    EXPECT_EQ(surface_.producer, currentReferences().producer);
    EXPECT_NE(nullptr, currentReferences().window);
    EXPECT_EQ(surface_.producer, camera()->previewTarget());
    EXPECT_EQ(1, gotPreviewSurface.load());

    // A Java surface with nothing behind it empties the surface and the producer.
    jobject empty = javaSurface(env, 0);
    ASSERT_NE(nullptr, empty);
    EXPECT_EQ(0, setNearEndSurface(env, empty));
    EXPECT_EQ(nullptr, currentReferences().surface);
    EXPECT_EQ(nullptr, currentReferences().producer);
    EXPECT_EQ(1, surface_.surface->getStrongCount());
}

TEST_F(SurfaceJvmTest, MissingClassClearsTheExceptionAndChangesNothing) {
    // A class path without android.view.Surface.
    JNIEnv* env = startVm(std::string(PELLEX_TEST_CLASSPATH) + "/absent");
    if (env == nullptr) GTEST_SKIP() << "a Java VM runs in this process already";
    ASSERT_NO_FATAL_FAILURE(openCamera());
    ASSERT_EQ(0, surface_.bind());  // through the fake environment, for references to keep
    const References before = currentReferences();
    jclass objectClass = env->FindClass("java/lang/Object");
    ASSERT_NE(nullptr, objectClass);
    jobject object = env->AllocObject(objectClass);
    ASSERT_NE(nullptr, object);
    logs().clear();

    EXPECT_EQ(-1, setNearEndSurface(env, object));

    EXPECT_FALSE(env->ExceptionCheck());
    EXPECT_TRUE(logs().contains(
        "pellex::ImsSetNearEndSurface lookup of android/view/Surface.mNativeObject failed"));
    EXPECT_FALSE(logs().contains("executeCommand 3"));
    const References after = currentReferences();
    EXPECT_EQ(before.surface, after.surface);
    EXPECT_EQ(before.producer, after.producer);
    EXPECT_EQ(before.window, after.window);
}

}  // namespace
