// The platform log: formats each line and hands it to the installed logger,
// by default standard error in logcat's shape. Any thread; the logger pointer is atomic.
#include <android/log.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include <unistd.h>

namespace {

// Longest message handed to a logger, terminator included; longer text is cut.
constexpr size_t kMaxMessage = 4068;

std::atomic<__android_logger_function> gLogger{&__android_log_stderr_logger};

char priorityLetter(int32_t priority) {
    switch (priority) {
        case ANDROID_LOG_VERBOSE:
            return 'V';
        case ANDROID_LOG_DEBUG:
            return 'D';
        case ANDROID_LOG_INFO:
            return 'I';
        case ANDROID_LOG_WARN:
            return 'W';
        case ANDROID_LOG_ERROR:
            return 'E';
        case ANDROID_LOG_FATAL:
            return 'F';
        default:
            return '?';
    }
}

int deliver(int prio, const char* tag, const char* message) {
    __android_log_message record{};
    record.struct_size = sizeof(record);
    record.buffer_id = 0;
    record.priority = prio;
    record.tag = tag;
    record.file = nullptr;
    record.line = 0;
    record.message = message;
    gLogger.load(std::memory_order_acquire)(&record);
    return static_cast<int>(strlen(message));
}

// "MM-DD HH:MM:SS.mmm  pid  tid " in local time.
std::string linePrefix() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    localtime_r(&now.tv_sec, &local);
    char prefix[64];
    snprintf(prefix, sizeof(prefix), "%02d-%02d %02d:%02d:%02d.%03ld %5d %5d ", local.tm_mon + 1,
             local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, now.tv_nsec / 1000000L,
             static_cast<int>(getpid()), static_cast<int>(gettid()));
    return prefix;
}

// One write() for the whole line keeps lines of different threads apart.
void writeLine(const std::string& line) {
    size_t done = 0;
    while (done < line.size()) {
        const ssize_t n = write(STDERR_FILENO, line.data() + done, line.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        done += static_cast<size_t>(n);
    }
}

}  // namespace

extern "C" {

int __android_log_print(int prio, const char* tag, const char* fmt, ...) {
    char message[kMaxMessage];
    message[0] = '\0';
    if (fmt != nullptr) {
        va_list args;
        va_start(args, fmt);
        const int n = vsnprintf(message, sizeof(message), fmt, args);
        va_end(args);
        if (n < 0) message[0] = '\0';
    }
    return deliver(prio, tag, message);
}

int __android_log_write(int prio, const char* tag, const char* text) {
    // A ready-made line goes to the logger as it is; only an overlong one is copied and cut.
    const char* message = text != nullptr ? text : "";
    if (strnlen(message, kMaxMessage) < kMaxMessage) return deliver(prio, tag, message);
    char cut[kMaxMessage];
    memcpy(cut, message, kMaxMessage - 1);
    cut[kMaxMessage - 1] = '\0';
    return deliver(prio, tag, cut);
}

void __android_log_set_logger(__android_logger_function logger) {
    gLogger.store(logger != nullptr ? logger : &__android_log_stderr_logger,
                  std::memory_order_release);
}

void __android_log_stderr_logger(const struct __android_log_message* log_message) {
    if (log_message == nullptr) return;
    std::string line = linePrefix();
    line += priorityLetter(log_message->priority);
    line += ' ';
    line += log_message->tag != nullptr ? log_message->tag : "";
    line += ": ";
    line += log_message->message != nullptr ? log_message->message : "";
    line += '\n';
    writeLine(line);
}

}  // extern "C"
