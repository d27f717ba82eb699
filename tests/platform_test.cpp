// Tests of the stand-in platform's own logic: binder casts and death links, frame
// memory, surfaces, properties and status.
// Each case builds what it needs; process-wide tables are used under names of its own.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>

#include <binder/IInterface.h>
#include <binder/SimpleMemory.h>
#include <binder/Status.h>
#include <cutils/properties.h>
#include <gui/Surface.h>
#include <standin/binder_death.h>
#include <utils/RefBase.h>
#include <utils/String8.h>

namespace android {
namespace {

// Checks reference counts, descriptor-based casts, zero-filled memory, property copying and status
// codes by calling the platform classes directly. A small echo interface gives the binder cases an
// object whose constructor and destructor move a counter, so its destruction is visible from
// outside; the surface cases read Surface::liveCount for the same purpose. In both groups
// references are dropped one at a time with the count read in between, so the order of the clears
// is part of each test. The property and status cases compare return values and text with fixed
// expectations.
class ITestEcho : public IInterface {
public:
    DECLARE_META_INTERFACE(TestEcho)
    virtual int32_t echo(int32_t value) = 0;
};

// This descriptor is what interface_cast compares, so it must differ from the one IMemory uses or
// the cross-cast checks below would lose their meaning.
IMPLEMENT_META_INTERFACE(TestEcho, "pellex.test.ITestEcho")

// Reached both as ITestEcho and as IBinder, over one RefBase.
class TestEcho : public BnInterface<ITestEcho> {
public:
    // The counter is borrowed, not owned: it must outlive the object, because the destructor still
    // writes to it.
    explicit TestEcho(std::atomic<int>* live) : mLive(live) { ++*mLive; }
    int32_t echo(int32_t value) override { return value; }

protected:
    // Protected, so the object cannot live on the stack or be deleted directly; it ends when its
    // last strong reference goes.
    ~TestEcho() override { --*mLive; }

private:
    std::atomic<int>* mLive;
};

// The temporary interface reference is gone on return, which leaves the returned binder as the
// sole owner of the object.
sp<IBinder> makeEchoBinder(std::atomic<int>* live) {
    return IInterface::asBinder(sp<ITestEcho>(new TestEcho(live)));
}

TEST(BinderTest, InterfaceAndBinderShareOneCountAndDieOnce) {
    std::atomic<int> live{0};
    // The raw pointer is kept for the address comparison below; ownership passes to the first sp
    // that takes it.
    auto* object = new TestEcho(&live);
    sp<ITestEcho> iface = object;
    sp<IBinder> binder = IInterface::asBinder(iface);
    ASSERT_NE(binder, nullptr);
    // The cast selects the BBinder base of the object, whose address may differ from that of its
    // interface base.
    EXPECT_EQ(binder->localBinder(), static_cast<BBinder*>(object));
    EXPECT_EQ(iface->getStrongCount(), 2);
    iface.clear();
    // Dropping the interface reference must not destroy the object, since the binder reference
    // holds the same count, now 1.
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
    // Casting to the interface and back must give the same binder, not a new wrapper around it.
    EXPECT_EQ(IInterface::asBinder(echo), echoBinder);
    EXPECT_EQ(echoBinder->getInterfaceDescriptor(), ITestEcho::descriptor);

    // A descriptor mismatch gives null in both directions rather than a pointer of the wrong type;
    // the matching cast that follows shows that memoryBinder itself is usable.
    EXPECT_EQ(interface_cast<IMemory>(echoBinder), nullptr);
    EXPECT_EQ(interface_cast<ITestEcho>(memoryBinder), nullptr);
    EXPECT_NE(interface_cast<IMemory>(memoryBinder), nullptr);
    EXPECT_EQ(interface_cast<ITestEcho>(nullptr), nullptr);
    EXPECT_EQ(IInterface::asBinder(static_cast<const IInterface*>(nullptr)), nullptr);
}

// pointer(), size() and offset() are built on getMemory, as the platform's are.
// Counts the deaths it is told of and keeps the binder named in the last.
class CountingRecipient : public IBinder::DeathRecipient {
public:
    void binderDied(const wp<IBinder>& who) override {
        ++deaths;
        lastWho = who.unsafe_get();
    }
    int deaths = 0;
    const IBinder* lastWho = nullptr;
};

// Links follow the platform's proxies: removed by recipient or by cookie with
// matching flags, held weakly, told once at the death, refused after it.
TEST(BinderTest, DeathLinksAreToldOnceAndEndWithTheDeath) {
    std::atomic<int> live{0};
    sp<IBinder> binder = makeEchoBinder(&live);
    sp<CountingRecipient> kept = new CountingRecipient();
    sp<CountingRecipient> unlinked = new CountingRecipient();
    sp<CountingRecipient> byCookie = new CountingRecipient();
    sp<CountingRecipient> gone = new CountingRecipient();
    int cookie = 0;
    EXPECT_TRUE(binder->isBinderAlive());
    EXPECT_EQ(OK, binder->pingBinder());
    EXPECT_EQ(OK, binder->linkToDeath(kept));
    EXPECT_EQ(OK, binder->linkToDeath(unlinked, nullptr, 1));
    EXPECT_EQ(OK, binder->linkToDeath(byCookie, &cookie));
    EXPECT_EQ(OK, binder->linkToDeath(gone));

    EXPECT_EQ(NAME_NOT_FOUND, binder->unlinkToDeath(unlinked));  // other flags
    wp<IBinder::DeathRecipient> removed;
    EXPECT_EQ(OK, binder->unlinkToDeath(unlinked, nullptr, 1, &removed));
    EXPECT_EQ(removed.unsafe_get(), unlinked.get());
    EXPECT_EQ(NAME_NOT_FOUND, binder->unlinkToDeath(unlinked, nullptr, 1));
    EXPECT_EQ(OK, binder->unlinkToDeath(nullptr, &cookie));
    gone.clear();  // a link does not keep its recipient alive

    EXPECT_EQ(1u, standin::sendObituary(binder));
    EXPECT_EQ(1, kept->deaths);
    EXPECT_EQ(binder.get(), kept->lastWho);
    EXPECT_EQ(0, unlinked->deaths);
    EXPECT_EQ(0, byCookie->deaths);
    EXPECT_FALSE(binder->isBinderAlive());
    EXPECT_EQ(DEAD_OBJECT, binder->pingBinder());
    EXPECT_EQ(DEAD_OBJECT, binder->linkToDeath(unlinked));
    EXPECT_EQ(DEAD_OBJECT, binder->unlinkToDeath(kept));

    EXPECT_EQ(0u, standin::sendObituary(binder));
    EXPECT_EQ(1, kept->deaths);
    binder.clear();
    EXPECT_EQ(0, live);
}

// pointer(), size() and offset() are built on getMemory, as the platform's are.
TEST(BinderTest, SimpleMemoryIsAZeroFilledHeapOfItsOwnSize) {
    sp<IMemory> memory = new SimpleMemory(64);
    // Both outputs start at values the call must replace, so an untouched offset (-1) or size (0)
    // fails the checks.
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
    // The live count is process-wide, so the expectations are relative to its value at the start.
    const int32_t before = Surface::liveCount();
    sp<IGraphicBufferProducer> producer = new BnGraphicBufferProducer();
    sp<Surface> surface = new Surface(producer, true);
    EXPECT_EQ(Surface::liveCount(), before + 1);
    EXPECT_EQ(surface->getIGraphicBufferProducer(), producer);
    EXPECT_TRUE(surface->isControlledByApp());

    // Taking the object through its ANativeWindow base adds to the same count, giving 2, and this
    // reference alone keeps the surface alive after the clear below.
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
    // Assigning null releases the last reference just as clear() does.
    copy = nullptr;
    EXPECT_EQ(Surface::liveCount(), before);
}

TEST(PropertiesTest, GetCopiesTheValueOrTheDefault) {
    char value[PROPERTY_VALUE_MAX];
    // The return value is the length of the text copied: 1 for the default "0", and 0 with an
    // empty string when the default is null.
    EXPECT_EQ(property_get("pellex.test.unset", value, "0"), 1);
    EXPECT_STREQ(value, "0");
    EXPECT_EQ(property_get("pellex.test.unset", value, nullptr), 0);
    EXPECT_STREQ(value, "");

    ASSERT_EQ(property_set("pellex.test.set", "1"), 0);
    EXPECT_EQ(property_get("pellex.test.set", value, "0"), 1);
    EXPECT_STREQ(value, "1");
    // An empty value counts as unset, so the next read falls back to "dflt" and returns its
    // length, 4.
    ASSERT_EQ(property_set("pellex.test.set", ""), 0);
    EXPECT_EQ(property_get("pellex.test.set", value, "dflt"), 4);
    EXPECT_STREQ(value, "dflt");
}

TEST(PropertiesTest, ValuesFitTheBufferAndLongOnesAreRefused) {
    // The eight extra bytes lie beyond what property_get may use; filling everything with 'x'
    // makes a write just past the limit visible.
    char value[PROPERTY_VALUE_MAX + 8];
    memset(value, 'x', sizeof(value));
    const std::string longDefault(200, 'd');
    // The 200-character default is cut to PROPERTY_VALUE_MAX - 1 characters, which leaves room for
    // the terminator.
    EXPECT_EQ(property_get("pellex.test.long", value, longDefault.c_str()), PROPERTY_VALUE_MAX - 1);
    EXPECT_EQ(std::string(value), longDefault.substr(0, PROPERTY_VALUE_MAX - 1));
    EXPECT_EQ(value[PROPERTY_VALUE_MAX], 'x');  // nothing written past the buffer

    // The longest value that still fits with its terminator; one more character is refused with -1
    // below.
    const std::string longest(PROPERTY_VALUE_MAX - 1, 'v');
    EXPECT_EQ(property_set("pellex.test.long", longest.c_str()), 0);
    EXPECT_EQ(property_get("pellex.test.long", value, ""), PROPERTY_VALUE_MAX - 1);
    EXPECT_EQ(property_set("pellex.test.long", (longest + "v").c_str()), -1);
    EXPECT_STREQ(value, longest.c_str());
    // A key of PROPERTY_KEY_MAX characters leaves no room for a terminator, so it is refused like
    // the null key after it.
    EXPECT_EQ(property_set(std::string(PROPERTY_KEY_MAX, 'k').c_str(), "1"), -1);
    EXPECT_EQ(property_set(nullptr, "1"), -1);
}

TEST(StatusTest, CodesFollowTheirConstructor) {
    using binder::Status;
    // fromStatusT(OK) is plain success, while DEAD_OBJECT becomes EX_TRANSACTION_FAILED and keeps
    // its code as the transaction error. A bare EX_TRANSACTION_FAILED has no code to keep and
    // reports UNKNOWN_ERROR. The service error 7 leaves the transaction error at OK.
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
        // The service error is compared just for service-specific statuses; in the other rows that
        // column is not checked.
        if (c.exception == Status::EX_SERVICE_SPECIFIC) {
            EXPECT_EQ(c.status.serviceSpecificErrorCode(), c.serviceError);
        }
    }
    // The text joins the exception name, its number, the service code and the message; a success
    // is the bare word "ok".
    EXPECT_STREQ(Status::fromServiceSpecificError(7, String8("busy")).toString8().c_str(),
                 "EX_SERVICE_SPECIFIC (-8) error 7: busy");
    EXPECT_STREQ(Status::ok().toString8().c_str(), "ok");
}

}  // namespace
}  // namespace android
