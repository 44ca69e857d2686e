#pragma once

#include <QtGlobal>

// The IDs of the APK signing block: of its ID-value pairs, and of the additional attributes
// in a signer's signed data. Every reader and writer of the block names them from here.
namespace VaruBlockIds {

// Pairs of the block.
constexpr quint32 kV2 = 0x7109871a;
constexpr quint32 kV3 = 0xf05368c0;
constexpr quint32 kV31 = 0x1b93ad61;
constexpr quint32 kPadding = 0x42726577;
// Pairs that carry a channel, one per format.
constexpr quint32 kChannelJson = 0x71777777;
constexpr quint32 kChannelText = 0x881155ff;
constexpr quint32 kChannelKv = 0x7a786b21;

// Attributes of a v2 or v3 signer's signed data.
constexpr quint32 kStrippingProtection = 0xbeeff00d; // v2: the newer scheme that signed too
constexpr quint32 kLineage = 0x3ba06f8c;
constexpr quint32 kRotationMinSdk = 0x559f8b02;
constexpr quint32 kRotationOnDevRelease = 0xc2a6b3ba;

} // namespace VaruBlockIds
