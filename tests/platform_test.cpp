// Tests of the stand-in platform's own logic: strong counting, binder casts, frame
// memory, string conversion, properties, log and status.
// Each case builds what it needs; process-wide tables are used under names of its own.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <functional>
#include <mutex>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <android/log.h>
#include <binder/IInterface.h>
#include <binder/SimpleMemory.h>
#include <binder/Status.h>
#include <cutils/native_handle.h>
#include <cutils/properties.h>
#include <gui/Surface.h>
#include <utils/RefBase.h>
#include <utils/String16.h>
#include <utils/String8.h>

namespace android {
namespace {

// A counted object that reports its first reference and its death to the test.
class Tracked : public RefBase {
public:
    explicit Tracked(std::atomic<int>* live, int* firstRefs = nullptr)
        : mLive(live), mFirstRefs(firstRefs) {
        ++*mLive;
    }

    sp<Tracked> next;

protected:
    ~Tracked() override { --*mLive; }
    void onFirstRef() override {
        if (mFirstRefs) ++*mFirstRefs;
    }

private:
    std::atomic<int>* mLive;
    int* mFirstRefs;
};

class ITestEcho : public IInterface {
public:
    DECLARE_META_INTERFACE(TestEcho)
    virtual int32_t echo(int32_t value) = 0;
};

IMPLEMENT_META_INTERFACE(TestEcho, "pellex.test.ITestEcho")

// Reached both as ITestEcho and as IBinder, over one RefBase.
class TestEcho : public BnInterface<ITestEcho> {
public:
    explicit TestEcho(std::atomic<int>* live) : mLive(live) { ++*mLive; }
    int32_t echo(int32_t value) override { return value; }

protected:
    ~TestEcho() override { --*mLive; }

private:
    std::atomic<int>* mLive;
};

sp<IBinder> makeEchoBinder(std::atomic<int>* live) {
    return IInterface::asBinder(sp<ITestEcho>(new TestEcho(live)));
}

TEST(StrongPointerTest, LastReferenceDeletesOnceAndFirstRefRunsOnce) {
    std::atomic<int> live{0};
    int firstRefs = 0;
    sp<Tracked> a = new Tracked(&live, &firstRefs);
    sp<Tracked> b = a;
    EXPECT_EQ(a->getStrongCount(), 2);
    b.clear();
    b = a;
    EXPECT_EQ(firstRefs, 1);
    a.clear();
    EXPECT_EQ(live, 1);
    b.clear();
    EXPECT_EQ(live, 0);
}

TEST(StrongPointerTest, SelfAssignmentKeepsTheObject) {
    std::atomic<int> live{0};
    sp<Tracked> ref = new Tracked(&live);
    const sp<Tracked>& alias = ref;
    ref = alias;
    EXPECT_EQ(live, 1);
    EXPECT_EQ(ref->getStrongCount(), 1);
    ref = ref.get();
    EXPECT_EQ(live, 1);
    EXPECT_EQ(ref->getStrongCount(), 1);
}

// The new object is reachable only through the old one: taking the new reference
// after dropping the old would destroy it before it is taken.
TEST(StrongPointerTest, AssigningAnObjectHeldOnlyByTheOldOneKeepsIt) {
    const std::vector<std::pair<const char*, std::function<void(sp<Tracked>&)>>> forms = {
        {"from sp", [](sp<Tracked>& head) { head = head->next; }},
        {"from pointer", [](sp<Tracked>& head) { head = head->next.get(); }},
    };
    for (const auto& [name, assign] : forms) {
        SCOPED_TRACE(name);
        std::atomic<int> live{0};
        sp<Tracked> head = new Tracked(&live);
        head->next = new Tracked(&live);
        assign(head);
        EXPECT_EQ(live, 1);
        ASSERT_NE(head, nullptr);
        EXPECT_EQ(head->getStrongCount(), 1);
        head.clear();
        EXPECT_EQ(live, 0);
    }
}

TEST(StrongPointerTest, ReferencesTakenOnManyThreadsBalance) {
    std::atomic<int> live{0};
    sp<Tracked> shared = new Tracked(&live);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&shared] {
            for (int i = 0; i < 20000; ++i) {
                sp<Tracked> local = shared;
                sp<Tracked> other;
                other = local;
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(shared->getStrongCount(), 1);
    shared.clear();
    EXPECT_EQ(live, 0);
}

TEST(BinderTest, InterfaceAndBinderShareOneCountAndDieOnce) {
    std::atomic<int> live{0};
    auto* object = new TestEcho(&live);
    sp<ITestEcho> iface = object;
    sp<IBinder> binder = IInterface::asBinder(iface);
    ASSERT_NE(binder, nullptr);
    EXPECT_EQ(binder->localBinder(), static_cast<BBinder*>(object));
    EXPECT_EQ(iface->getStrongCount(), 2);
    iface.clear();
    EXPECT_EQ(live, 1);
    EXPECT_EQ(binder->getStrongCount(), 1);
    binder.clear();
    EXPECT_EQ(live, 0);
}

TEST(BinderTest, InterfaceCastFindsTheLocalObjectOnlyForItsDescriptor) {
    std::atomic<int> live{0};
    sp<IBinder> echoBinder = makeEchoBinder(&live);
    sp<IBinder> memoryBinder = IInterface::asBinder(sp<IMemory>(new SimpleMemory(8)));

    sp<ITestEcho> echo = interface_cast<ITestEcho>(echoBinder);
    ASSERT_NE(echo, nullptr);
    EXPECT_EQ(echo->echo(41), 41);
    EXPECT_EQ(IInterface::asBinder(echo), echoBinder);
    EXPECT_EQ(echoBinder->getInterfaceDescriptor(), ITestEcho::descriptor);

    EXPECT_EQ(interface_cast<IMemory>(echoBinder), nullptr);
    EXPECT_EQ(interface_cast<ITestEcho>(memoryBinder), nullptr);
    EXPECT_NE(interface_cast<IMemory>(memoryBinder), nullptr);
    EXPECT_EQ(interface_cast<ITestEcho>(nullptr), nullptr);
    EXPECT_EQ(IInterface::asBinder(static_cast<const IInterface*>(nullptr)), nullptr);
}

// pointer(), size() and offset() are built on getMemory, as the platform's are.
TEST(BinderTest, SimpleMemoryIsAZeroFilledHeapOfItsOwnSize) {
    sp<IMemory> memory = new SimpleMemory(64);
    ssize_t offset = -1;
    size_t size = 0;
    sp<IMemoryHeap> heap = memory->getMemory(&offset, &size);
    ASSERT_NE(heap, nullptr);
    EXPECT_EQ(offset, 0);
    EXPECT_EQ(size, 64u);
    EXPECT_EQ(heap->getSize(), 64u);
    EXPECT_EQ(memory->pointer(), heap->getBase());
    EXPECT_EQ(memory->size(), 64u);
    EXPECT_EQ(memory->offset(), 0);
    EXPECT_EQ(memory->getMemory(), heap);

    const auto* bytes = static_cast<const unsigned char*>(memory->pointer());
    ASSERT_NE(bytes, nullptr);
    for (size_t i = 0; i < memory->size(); ++i) EXPECT_EQ(bytes[i], 0) << "byte " << i;
}

TEST(SurfaceTest, WindowAndSurfaceReferencesShareOneCount) {
    const int32_t before = Surface::liveCount();
    sp<IGraphicBufferProducer> producer = new BnGraphicBufferProducer();
    sp<Surface> surface = new Surface(producer, true);
    EXPECT_EQ(Surface::liveCount(), before + 1);
    EXPECT_EQ(surface->getIGraphicBufferProducer(), producer);
    EXPECT_TRUE(surface->isControlledByApp());

    sp<ANativeWindow> window = surface.get();
    EXPECT_EQ(surface->getStrongCount(), 2);
    surface.clear();
    EXPECT_EQ(Surface::liveCount(), before + 1);
    window.clear();
    EXPECT_EQ(Surface::liveCount(), before);
}

TEST(SurfaceTest, WindowReferenceAloneOwnsTheSurface) {
    const int32_t before = Surface::liveCount();
    sp<ANativeWindow> window = new Surface(new BnGraphicBufferProducer());
    sp<ANativeWindow> copy = window;
    window.clear();
    EXPECT_EQ(Surface::liveCount(), before + 1);
    copy = nullptr;
    EXPECT_EQ(Surface::liveCount(), before);
}

struct LoggedLine {
    int32_t priority;
    bool hasTag;
    std::string tag;
    std::string message;
};

std::mutex gCapturedLock;                // guards gCapturedLines
std::vector<LoggedLine> gCapturedLines;  // guarded by gCapturedLock

void captureLine(const __android_log_message* m) {
    std::lock_guard<std::mutex> hold(gCapturedLock);
    gCapturedLines.push_back(
        {m->priority, m->tag != nullptr, m->tag ? m->tag : "", m->message ? m->message : ""});
}

// Installs a logger that keeps every line for the test to read.
class LogCaptureTest : public ::testing::Test {
protected:
    void SetUp() override {
        captured().clear();
        __android_log_set_logger(&captureLine);
    }
    void TearDown() override { __android_log_set_logger(nullptr); }
    static std::vector<LoggedLine>& captured() { return gCapturedLines; }
};

TEST(StringTest, Utf8AndUtf16ConvertBothWays) {
    const struct {
        const char* utf8;
        const char16_t* utf16;
    } cases[] = {
        {"", u""},
        {"media.camera", u"media.camera"},
        {"h\xC3\xA9llo w\xC3\xB6rld", u"h\u00E9llo w\u00F6rld"},
        {"\xE2\x82\xAC 5", u"\u20AC 5"},
        {"a\xF0\x9F\x98\x80z", u"a\xD83D\xDE00z"},
        {"\xF0\x9F\x98\x80", u"\xD83D\xDE00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.utf8);
        const String16 wide(c.utf8);
        EXPECT_EQ(wide, String16(c.utf16));
        EXPECT_EQ(wide.size(), std::char_traits<char16_t>::length(c.utf16));
        EXPECT_STREQ(String8(String16(c.utf16)).c_str(), c.utf8);
        EXPECT_EQ(String16(String8(c.utf8)), wide);
    }
}

TEST(StringTest, MalformedTextBecomesReplacementCharacters) {
    const struct {
        const char* utf8;
        const char16_t* utf16;
    } decoded[] = {
        {"\xFF", u"\uFFFD"},
        {"a\xE2\x82", u"a\uFFFD\uFFFD"},
        {"\xC0\xAF", u"\uFFFD\uFFFD"},
        {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
    };
    for (const auto& c : decoded) {
        EXPECT_EQ(String16(c.utf8), String16(c.utf16));
    }
    EXPECT_STREQ(String8(String16(u"\xD800x")).c_str(), "\xEF\xBF\xBDx");
    EXPECT_STREQ(String8(String16(u"x\xDC00")).c_str(), "x\xEF\xBF\xBD");
}

TEST(StringTest, NullIsEmptyAndFormatPrints) {
    EXPECT_TRUE(String8(static_cast<const char*>(nullptr)).isEmpty());
    EXPECT_EQ(String16(static_cast<const char*>(nullptr)).size(), 0u);
    EXPECT_EQ(String16(static_cast<const char16_t*>(nullptr)).size(), 0u);
    EXPECT_EQ(String8("abcdef", 3), String8("abc"));
    EXPECT_STREQ(String8::format("%s=%d", "zoom", -4).c_str(), "zoom=-4");
    const std::string wide(5000, 'w');
    EXPECT_EQ(String8::format("%s!", wide.c_str()).size(), 5001u);
}

TEST(PropertiesTest, GetCopiesTheValueOrTheDefault) {
    char value[PROPERTY_VALUE_MAX];
    EXPECT_EQ(property_get("pellex.test.unset", value, "0"), 1);
    EXPECT_STREQ(value, "0");
    EXPECT_EQ(property_get("pellex.test.unset", value, nullptr), 0);
    EXPECT_STREQ(value, "");

    ASSERT_EQ(property_set("pellex.test.set", "1"), 0);
    EXPECT_EQ(property_get("pellex.test.set", value, "0"), 1);
    EXPECT_STREQ(value, "1");
    ASSERT_EQ(property_set("pellex.test.set", ""), 0);
    EXPECT_EQ(property_get("pellex.test.set", value, "dflt"), 4);
    EXPECT_STREQ(value, "dflt");
}

TEST(PropertiesTest, ValuesFitTheBufferAndLongOnesAreRefused) {
    char value[PROPERTY_VALUE_MAX + 8];
    memset(value, 'x', sizeof(value));
    const std::string longDefault(200, 'd');
    EXPECT_EQ(property_get("pellex.test.long", value, longDefault.c_str()), PROPERTY_VALUE_MAX - 1);
    EXPECT_EQ(std::string(value), longDefault.substr(0, PROPERTY_VALUE_MAX - 1));
    EXPECT_EQ(value[PROPERTY_VALUE_MAX], 'x');  // nothing written past the buffer

    const std::string longest(PROPERTY_VALUE_MAX - 1, 'v');
    EXPECT_EQ(property_set("pellex.test.long", longest.c_str()), 0);
    EXPECT_EQ(property_get("pellex.test.long", value, ""), PROPERTY_VALUE_MAX - 1);
    EXPECT_EQ(property_set("pellex.test.long", (longest + "v").c_str()), -1);
    EXPECT_STREQ(value, longest.c_str());
    EXPECT_EQ(property_set(std::string(PROPERTY_KEY_MAX, 'k').c_str(), "1"), -1);
    EXPECT_EQ(property_set(nullptr, "1"), -1);
}

TEST_F(LogCaptureTest, LoggerReceivesPriorityTagAndFormattedText) {
    __android_log_print(ANDROID_LOG_WARN, "Tag", "zoom %d of %s", 3, "10");
    __android_log_print(ANDROID_LOG_ERROR, nullptr, "no tag");
    __android_log_write(ANDROID_LOG_INFO, "Writer", "plain %d");
    ASSERT_EQ(captured().size(), 3u);
    EXPECT_EQ(captured()[0].priority, ANDROID_LOG_WARN);
    EXPECT_EQ(captured()[0].tag, "Tag");
    EXPECT_EQ(captured()[0].message, "zoom 3 of 10");
    EXPECT_FALSE(captured()[1].hasTag);
    EXPECT_EQ(captured()[1].message, "no tag");
    EXPECT_EQ(captured()[2].priority, ANDROID_LOG_INFO);
    EXPECT_EQ(captured()[2].message, "plain %d");
}

TEST_F(LogCaptureTest, LongMessagesAreCut) {
    const std::string longText(10000, 'm');
    __android_log_print(ANDROID_LOG_ERROR, "", "%s", longText.c_str());
    __android_log_write(ANDROID_LOG_ERROR, "", longText.c_str());
    ASSERT_EQ(captured().size(), 2u);
    EXPECT_EQ(captured()[0].message, longText.substr(0, 4067));
    EXPECT_EQ(captured()[1].message, longText.substr(0, 4067));
}

TEST_F(LogCaptureTest, NullLoggerRestoresTheStandardErrorLines) {
    __android_log_set_logger(nullptr);
    ::testing::internal::CaptureStderr();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([] {
            for (int i = 0; i < 50; ++i) {
                __android_log_print(ANDROID_LOG_ERROR, "Tag", "line %d", i);
            }
        });
    }
    for (auto& thread : threads) thread.join();
    __android_log_print(ANDROID_LOG_DEBUG, nullptr, "untagged");
    const std::string output = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(captured().empty());

    const std::regex tagged(R"(\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} +\d+ +\d+ E Tag: line \d+)");
    const std::regex untagged(R"(\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} +\d+ +\d+ D : untagged)");
    std::istringstream lines(output);
    std::string line;
    int taggedLines = 0;
    int untaggedLines = 0;
    while (std::getline(lines, line)) {
        if (std::regex_match(line, tagged)) {
            ++taggedLines;
        } else if (std::regex_match(line, untagged)) {
            ++untaggedLines;
        } else {
            ADD_FAILURE() << "unexpected line: " << line;
        }
    }
    EXPECT_EQ(taggedLines, 200);
    EXPECT_EQ(untaggedLines, 1);
}

TEST(StatusTest, CodesFollowTheirConstructor) {
    using binder::Status;
    const struct {
        const char* name;
        Status status;
        bool ok;
        int32_t exception;
        int32_t serviceError;
        status_t transactionError;
    } cases[] = {
        {"ok", Status::ok(), true, Status::EX_NONE, 0, OK},
        {"exception", Status::fromExceptionCode(Status::EX_ILLEGAL_STATE), false,
         Status::EX_ILLEGAL_STATE, 0, OK},
        {"service", Status::fromServiceSpecificError(7, String8("busy")), false,
         Status::EX_SERVICE_SPECIFIC, 7, OK},
        {"status OK", Status::fromStatusT(OK), true, Status::EX_NONE, 0, OK},
        {"status dead", Status::fromStatusT(DEAD_OBJECT), false, Status::EX_TRANSACTION_FAILED,
         DEAD_OBJECT, DEAD_OBJECT},
        {"transaction", Status::fromExceptionCode(Status::EX_TRANSACTION_FAILED), false,
         Status::EX_TRANSACTION_FAILED, UNKNOWN_ERROR, UNKNOWN_ERROR},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.status.isOk(), c.ok);
        EXPECT_EQ(c.status.exceptionCode(), c.exception);
        EXPECT_EQ(c.status.transactionError(), c.transactionError);
        if (c.exception == Status::EX_SERVICE_SPECIFIC) {
            EXPECT_EQ(c.status.serviceSpecificErrorCode(), c.serviceError);
        }
    }
    EXPECT_STREQ(Status::fromServiceSpecificError(7, String8("busy")).toString8().c_str(),
                 "EX_SERVICE_SPECIFIC (-8) error 7: busy");
    EXPECT_STREQ(Status::ok().toString8().c_str(), "ok");
}

TEST(NativeHandleTest, CreateFillsTheHeaderAndDeleteChecksTheVersion) {
    native_handle_t* handle = native_handle_create(2, 3);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(handle->version, static_cast<int>(sizeof(native_handle_t)));
    EXPECT_EQ(handle->numFds, 2);
    EXPECT_EQ(handle->numInts, 3);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(handle->data[i], 0);

    handle->version = 0;
    EXPECT_EQ(native_handle_delete(handle), -EINVAL);
    handle->version = sizeof(native_handle_t);
    EXPECT_EQ(native_handle_delete(handle), 0);
    EXPECT_EQ(native_handle_create(-1, 0), nullptr);
}

}  // namespace
}  // namespace android
