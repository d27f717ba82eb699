// The result of a binder call: an exception code, an error code and a message.
// A value type; each thread works on its own.
#include <binder/Status.h>

namespace android {
namespace binder {
namespace {

const char* exceptionName(int32_t exception) {
    switch (exception) {
        case Status::EX_NONE:
            return "EX_NONE";
        case Status::EX_SECURITY:
            return "EX_SECURITY";
        case Status::EX_BAD_PARCELABLE:
            return "EX_BAD_PARCELABLE";
        case Status::EX_ILLEGAL_ARGUMENT:
            return "EX_ILLEGAL_ARGUMENT";
        case Status::EX_NULL_POINTER:
            return "EX_NULL_POINTER";
        case Status::EX_ILLEGAL_STATE:
            return "EX_ILLEGAL_STATE";
        case Status::EX_NETWORK_MAIN_THREAD:
            return "EX_NETWORK_MAIN_THREAD";
        case Status::EX_UNSUPPORTED_OPERATION:
            return "EX_UNSUPPORTED_OPERATION";
        case Status::EX_SERVICE_SPECIFIC:
            return "EX_SERVICE_SPECIFIC";
        case Status::EX_TRANSACTION_FAILED:
            return "EX_TRANSACTION_FAILED";
        default:
            return "EX_UNKNOWN";
    }
}

}  // namespace

Status Status::fromExceptionCode(int32_t exceptionCode, const String8& message) {
    if (exceptionCode == EX_NONE) return ok();
    Status status;
    status.mException = exceptionCode;
    // A failed transaction always carries a failure, so transactionError() is never OK for it.
    status.mErrorCode = exceptionCode == EX_TRANSACTION_FAILED ? UNKNOWN_ERROR : 0;
    status.mMessage = message;
    return status;
}

Status Status::fromServiceSpecificError(int32_t errorCode, const String8& message) {
    Status status;
    status.mException = EX_SERVICE_SPECIFIC;
    status.mErrorCode = errorCode;
    status.mMessage = message;
    return status;
}

Status Status::fromStatusT(status_t status) {
    if (status == OK) return ok();
    Status result;
    result.mException = EX_TRANSACTION_FAILED;
    result.mErrorCode = status;
    return result;
}

String8 Status::toString8() const {
    if (isOk()) return String8("ok");
    String8 text = String8::format("%s (%d)", exceptionName(mException), mException);
    if (mException == EX_SERVICE_SPECIFIC || mException == EX_TRANSACTION_FAILED) {
        text.append(String8::format(" error %d", mErrorCode));
    }
    // One append a call: append gives a status, not the string, so it does not chain.
    if (!mMessage.isEmpty()) {
        text.append(": ");
        text.append(mMessage);
    }
    return text;
}

}  // namespace binder
}  // namespace android
