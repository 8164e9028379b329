#pragma once

#include <cstdint>
#include <string>

namespace velmar {

// One setting: its key name, its current value and its default. Values are
// plain data; the object that holds the items owns the locking (none: the
// configuration is used on the user-interface thread only).
template <class T>
struct ConfigItem {
    ConfigItem(const char16_t* keyName, T defaultValue)
        : key(keyName), value(defaultValue), defaultValue(defaultValue)
    {
    }
    // Copies the current value only: key and default are the same in every instance.
    ConfigItem& operator=(const ConfigItem& other)
    {
        value = other.value;
        return *this;
    }
    ConfigItem(const ConfigItem&) = default;

    void Reset() { value = defaultValue; }

    const char16_t* key;
    T value;
    T defaultValue;
};

using IntItem = ConfigItem<std::int32_t>;
using BoolItem = ConfigItem<bool>;
using StringItem = ConfigItem<std::u16string>;

}  // namespace velmar
