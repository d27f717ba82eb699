// System properties, held in memory for the process. Any thread; one lock
// guards the table.
#include <cutils/properties.h>

#include <cstring>
#include <map>
#include <mutex>
#include <string>

namespace {

struct PropertyTable {
    std::mutex lock;                            // guards values
    std::map<std::string, std::string> values;  // guarded by lock
};

// Never destroyed: threads still running while the process exits may read it.
PropertyTable& table() {
    static PropertyTable* const properties = new PropertyTable();
    return *properties;
}

// Copies at most PROPERTY_VALUE_MAX - 1 bytes and the terminator.
int copyValue(char* value, const char* text) {
    const size_t length = strnlen(text, PROPERTY_VALUE_MAX - 1);
    memcpy(value, text, length);
    value[length] = '\0';
    return static_cast<int>(length);
}

}  // namespace

int property_get(const char* key, char* value, const char* default_value) {
    if (value == nullptr) return -1;
    if (key != nullptr) {
        PropertyTable& properties = table();
        std::lock_guard<std::mutex> hold(properties.lock);
        auto it = properties.values.find(key);
        if (it != properties.values.end()) return copyValue(value, it->second.c_str());
    }
    return copyValue(value, default_value != nullptr ? default_value : "");
}

int property_set(const char* key, const char* value) {
    if (key == nullptr || key[0] == '\0' || strlen(key) >= PROPERTY_KEY_MAX) return -1;
    const bool removes = value == nullptr || value[0] == '\0';
    if (!removes && strlen(value) >= PROPERTY_VALUE_MAX) return -1;
    PropertyTable& properties = table();
    std::lock_guard<std::mutex> hold(properties.lock);
    if (removes) {
        properties.values.erase(key);
    } else {
        properties.values[key] = value;
    }
    return 0;
}
