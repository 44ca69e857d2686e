#pragma once

#include <QString>

#include <climits>

// Android API levels as the signature schemes meet them, and a range of them.
namespace VaruSdk {

constexpr int kNewest = INT_MAX; // every level to come
constexpr int kJarLast = 23; // v1 is what Android reads up to 7.0's predecessor
constexpr int kV2First = 24;
constexpr int kV3First = 28;
constexpr int kV31First = 33;
constexpr int kV31Default = 33; // v3.1's rotation level when a signer names none
constexpr int kVerityFirst = 28; // the verity content digest (chunked SHA-256 over 4 KiB)
constexpr int kAnySignerInfoFirst = 24; // a v1 PKCS#7 block's later SignerInfos count too
constexpr int kSha256JarFirst = 18; // SHA-256 and stronger JAR digests, ECDSA

struct Range {
    int from = 1;
    int to = kNewest;

    bool isEmpty() const { return from > to; }
    bool contains(int level) const { return level >= from && level <= to; }
    Range intersected(const Range &other) const
    {
        return {qMax(from, other.from), qMin(to, other.to)};
    }
    bool operator==(const Range &other) const { return from == other.from && to == other.to; }
    // "24", "24-27", "28 and newer"
    QString text() const
    {
        if (to == kNewest)
            return QStringLiteral("%1 and newer").arg(from);
        return from == to ? QString::number(from) : QStringLiteral("%1-%2").arg(from).arg(to);
    }
};

} // namespace VaruSdk
