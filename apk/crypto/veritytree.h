#pragma once

#include <QByteArray>

class VaruByteView;

// The Merkle tree the v4 signature and incremental installs use over a whole file: SHA-256
// of every 4 KiB block (the last one padded with zeros), the digests packed into 4 KiB pages
// (zero-padded), and so on up to a level of one page, whose SHA-256 is the root hash. No
// salt. The tree is laid out with its top level first.
class VaruVerityTree
{
public:
    static constexpr int kBlockSize = 4096;

    // The tree's bytes; rootHash receives the root hash.
    static QByteArray build(const VaruByteView &data, QByteArray *rootHash);
};
