#pragma once

#include <QString>

// How a setting is held: a text, a folder (a text read back with a trailing separator)
// or a flag.
enum class VaruSettingType { Text, Path, Flag };

// The C++ type of a setting's value and how a setter takes it.
template <VaruSettingType Type>
struct VaruSettingValue {
    using Value = QString;
    using Arg = const QString &;
};

template <>
struct VaruSettingValue<VaruSettingType::Flag> {
    using Value = bool;
    using Arg = bool;
};
