// Stand-in for the platform's binder call status: success when the exception
// code is 0. A value type.
#pragma once
#include <cstdint>

#include <utils/Errors.h>
#include <utils/String8.h>

namespace android {
namespace binder {

// Carries the outcome of a binder call as an exception code, an error code and a message. The
// exception code decides how the rest is read: the one error field serves both service-specific
// errors and transaction errors, so callers check isOk or exceptionCode first.
class Status {
public:
    enum Exception {
        EX_NONE = 0,
        EX_SECURITY = -1,
        EX_BAD_PARCELABLE = -2,
        EX_ILLEGAL_ARGUMENT = -3,
        EX_NULL_POINTER = -4,
        EX_ILLEGAL_STATE = -5,
        EX_NETWORK_MAIN_THREAD = -6,
        EX_UNSUPPORTED_OPERATION = -7,
        EX_SERVICE_SPECIFIC = -8,
        EX_TRANSACTION_FAILED = -129,
    };

    Status() = default;
    static Status ok() { return Status(); }
    static Status fromExceptionCode(int32_t exceptionCode, const String8& message = String8());
    static Status fromServiceSpecificError(int32_t errorCode, const String8& message = String8());
    static Status fromStatusT(status_t status);

    bool isOk() const { return mException == EX_NONE; }
    int32_t exceptionCode() const { return mException; }
    int32_t serviceSpecificErrorCode() const { return mErrorCode; }
    // Yields the error code only for a failed transaction: with EX_TRANSACTION_FAILED and -32 it
    // gives -32, but with EX_SERVICE_SPECIFIC and 5 it gives OK. OK here therefore does not mean
    // that the call succeeded.
    status_t transactionError() const {
        return mException == EX_TRANSACTION_FAILED ? mErrorCode : OK;
    }
    const String8& exceptionMessage() const { return mMessage; }
    String8 toString8() const;

private:
    int32_t mException = EX_NONE;
    int32_t mErrorCode = 0;
    String8 mMessage;
};

}  // namespace binder
}  // namespace android
