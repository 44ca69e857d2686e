/*
 * Exercises the binary-XML manifest reader and channel writer on manifests built by the fixtures
 * with aapt and with aapt2, and on a copy whose string pool withUtf8Pool rebuilds in UTF-8.
 * layoutOf walks a manifest's chunks to locate the pool header fields, the UMENG_CHANNEL string
 * and the <meta-data> element, and refusals_data damages exactly one of those fields per row.
 * GuardedBytes places each input against an inaccessible page, so a read outside the input faults
 * the test process instead of going unnoticed. malformedManifests adds truncations and overwritten
 * words, and only requires a known result code, with an empty output whenever the input is
 * refused.
 */
#include "apk/manifest/binaryxml.h"
#include "tests/fixtures/fixtures.h"

#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

#include <sys/mman.h>
#include <unistd.h>

#include <cstring>

namespace {

// Reads a little-endian word at a byte offset with no bounds check, so callers must keep at + 4
// within data.
quint32 u32(const QByteArray &data, int at)
{
    return qFromLittleEndian<quint32>(reinterpret_cast<const uchar *>(data.constData()) + at);
}

void setU32(QByteArray &data, int at, quint32 value)
{
    qToLittleEndian<quint32>(value, reinterpret_cast<uchar *>(data.data()) + at);
}

void setU16(QByteArray &data, int at, quint16 value)
{
    qToLittleEndian<quint16>(value, reinterpret_cast<uchar *>(data.data()) + at);
}

// aapt writes UTF-16 pools; this rebuilds a manifest's pool in UTF-8, as other tools write it.
QByteArray withUtf8Pool(const QByteArray &manifest)
{
    QStringList strings;
    // Returns an empty array when the pool cannot be read.
    if (!VaruBinaryXml::poolStrings(manifest, &strings))
        return {};
    // The document header's size, at offset 2, is where the pool chunk starts. For these manifests
    // that is 8, which appendsString assumes.
    const int pool
        = qFromLittleEndian<quint16>(reinterpret_cast<const uchar *>(manifest.constData()) + 2);
    const int header = qFromLittleEndian<quint16>(
        reinterpret_cast<const uchar *>(manifest.constData()) + pool + 2);
    // The old pool's full size, used below to splice the chunks behind it onto the new pool.
    const int oldSize = int(u32(manifest, pool + 4));
    QByteArray offsets, data;
    for (const QString &s : strings) {
        QByteArray offset(4, '\0');
        // Each offset is relative to the start of the string data, so the first string sits at 0
        // and each later one at the running length of the encoded strings before it.
        setU32(offset, 0, quint32(data.size()));
        offsets += offset;
        data += VaruBinaryXml::encodeString(s, true);
    }
    // The old pool header is kept byte for byte; only its size, flags and strings-start fields are
    // patched afterwards.
    QByteArray chunk = manifest.mid(pool, header) + offsets + data;
    setU32(chunk, 4, quint32(chunk.size()));
    // With this bit set in the flags word at offset 16, poolStrings reports the pool as UTF-8,
    // which appendsString and refusals_data both check.
    setU32(chunk, 16, u32(chunk, 16) | 0x100);
    // The strings start right after the header and one 4-byte offset per string.
    setU32(chunk, 20, quint32(header + offsets.size()));
    QByteArray out = manifest.left(pool) + chunk + manifest.mid(pool + oldSize);
    // The document's total size at offset 4 must match the new length, because the UTF-8 data is
    // usually a different size from the UTF-16 data it replaces.
    setU32(out, 4, quint32(out.size()));
    return out;
}

// A copy of bytes in read-only pages next to an unreadable one, either against its start or
// against its end: a read before or past the input, or a write into it, faults instead of
// passing unnoticed.
class GuardedBytes
{
public:
    // Worked example with 4096-byte pages and a 5000-byte input: the data area is rounded up to
    // 8192 and the mapping is 16384 bytes, with an inaccessible page on each side. When placed
    // against the end, the copy starts 3192 bytes into the data area, so its last byte touches the
    // trailing guard page.
    GuardedBytes(const QByteArray &bytes, bool againstEnd)
    {
        const qint64 page = sysconf(_SC_PAGESIZE);
        mDataLength = (bytes.size() + page - 1) / page * page;
        mLength = page + mDataLength + page;
        mMap = static_cast<char *>(
            mmap(nullptr, size_t(mLength), PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
        // A failed mapping leaves mMap null, so isValid is false and the destructor unmaps
        // nothing.
        if (mMap == MAP_FAILED) {
            mMap = nullptr;
            return;
        }
        char *data = mMap + page;
        // The data pages are writable only for the copy and then become read-only, so a write into
        // the input also faults.
        mprotect(data, size_t(mDataLength), PROT_READ | PROT_WRITE);
        char *start = againstEnd ? data + mDataLength - bytes.size() : data;
        std::memcpy(start, bytes.constData(), size_t(bytes.size()));
        mprotect(data, size_t(mDataLength), PROT_READ);
        // fromRawData does not copy, so the array points into the mapping. Copying is deleted so
        // the mapping cannot be unmapped twice or used after it is freed.
        mBytes = QByteArray::fromRawData(start, bytes.size());
    }
    ~GuardedBytes()
    {
        if (mMap)
            munmap(mMap, size_t(mLength));
    }
    GuardedBytes(const GuardedBytes &) = delete;
    GuardedBytes &operator=(const GuardedBytes &) = delete;
    bool isValid() const { return mMap != nullptr; }
    const QByteArray &bytes() const { return mBytes; }

private:
    char *mMap = nullptr;
    qint64 mLength = 0;
    qint64 mDataLength = 0;
    QByteArray mBytes;
};

// Where the records of a compiled manifest lie, found by walking its chunks.
struct Layout {
    int pool = 0; // the string pool chunk
    // The pool header's size: the table of string offsets begins right after it.
    int poolHeader = 0;
    int poolSize = 0;
    int stringsStart = 0; // from the pool's start
    int keyOffset = 0; // where the offset of the string UMENG_CHANNEL lies
    int keyString = 0; // where that string starts
    int firstNode = 0; // the first chunk after the pool
    int metaData = 0; // the <meta-data> start element
    int metaDataSize = 0;
    int metaDataValue = 0; // its android:value attribute
    // The number of pool strings, which is also the first index past the pool, used as the
    // out-of-range string value.
    int stringCount = 0;
};

Layout layoutOf(const QByteArray &m)
{
    const auto u16 = [&m](int at) {
        return int(qFromLittleEndian<quint16>(reinterpret_cast<const uchar *>(m.constData()) + at));
    };
    Layout l;
    QStringList strings;
    // An unreadable pool leaves every field at zero, which the check in refusals_data then
    // rejects.
    if (!VaruBinaryXml::poolStrings(m, &strings))
        return l;
    l.stringCount = strings.size();
    l.pool = u16(2);
    l.poolHeader = u16(l.pool + 2);
    l.poolSize = int(u32(m, l.pool + 4));
    l.stringsStart = int(u32(m, l.pool + 20));
    // If UMENG_CHANNEL is absent, indexOf returns -1 and this lands 4 bytes before the table,
    // below pool + poolHeader, which refusals_data tests for.
    l.keyOffset = l.pool + l.poolHeader + 4 * strings.indexOf(QStringLiteral("UMENG_CHANNEL"));
    // A string's offset is relative to the strings start, which is itself relative to the pool.
    l.keyString = l.pool + l.stringsStart + int(u32(m, l.keyOffset));
    l.firstNode = l.pool + l.poolSize;
    // Chunks are stepped through by the size word at offset 4 of each one, starting right after
    // the pool.
    for (int at = l.firstNode; at + 8 <= m.size(); at += int(u32(m, at + 4))) {
        // A start element (0x0102) named meta-data; attributes follow its 36 bytes.
        if (u16(at) != 0x0102 || strings.value(int(u32(m, at + 20))) != QLatin1String("meta-data"))
            continue;
        l.metaData = at;
        l.metaDataSize = int(u32(m, at + 4));
        // The attribute count is at offset 28. Each attribute is 20 bytes, with its name's string
        // index 4 bytes in.
        for (int i = 0; i < u16(at + 28); ++i) {
            const int attr = at + 36 + 20 * i;
            if (strings.value(int(u32(m, attr + 4))) == QLatin1String("value"))
                l.metaDataValue = attr;
        }
        // Only the first <meta-data> element is recorded.
        break;
    }
    return l;
}

} // namespace

class TestBinaryXml : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir mDir;
    QByteArray mManifest;
    QByteArray mAapt2Manifest;

private slots:
    void initTestCase()
    {
        // The default fixture is compiled with aapt. The second manifest comes from the same kind
        // of APK with shape.aapt2 set.
        const QString apk = VaruFixtures::makeApk(mDir.path(), QStringLiteral("app.apk"));
        QVERIFY(!apk.isEmpty());
        mManifest = VaruFixtures::readEntry(apk, QStringLiteral("AndroidManifest.xml"));
        QVERIFY(mManifest.size() > 100);
        VaruFixtures::ApkSpec shape;
        shape.aapt2 = true;
        QString error;
        const QString aapt2Apk
            = VaruFixtures::makeApk(mDir.path(), QStringLiteral("aapt2.apk"), shape, &error);
        QVERIFY2(!aapt2Apk.isEmpty(), qPrintable(error));
        mAapt2Manifest = VaruFixtures::readEntry(aapt2Apk, QStringLiteral("AndroidManifest.xml"));
        QVERIFY(mAapt2Manifest.size() > 100);
    }

    // The level the v1 signature's digest is chosen for, from manifests of both compilers.
    void minSdkVersion_data()
    {
        QTest::addColumn<bool>("aapt2");
        QTest::addColumn<int>("declared");
        QTest::addColumn<int>("level");
        QTest::newRow("aapt, 14") << false << 14 << 14;
        QTest::newRow("aapt, 30") << false << 30 << 30;
        // Declaring 0 builds a manifest with no <uses-sdk>, for which the reader reports level 1.
        QTest::newRow("aapt, no uses-sdk") << false << 0 << 1;
        QTest::newRow("aapt2, 14") << true << 14 << 14;
        QTest::newRow("aapt2, 30") << true << 30 << 30;
    }
    void minSdkVersion()
    {
        QFETCH(bool, aapt2);
        QFETCH(int, declared);
        QFETCH(int, level);
        VaruFixtures::ApkSpec shape;
        shape.aapt2 = aapt2;
        shape.minSdk = declared;
        QString error;
        const QString apk = VaruFixtures::makeApk(
            mDir.path(), QStringLiteral("sdk%1%2.apk").arg(aapt2).arg(declared), shape, &error);
        QVERIFY2(!apk.isEmpty(), qPrintable(error));
        int found = -1;
        QVERIFY(VaruBinaryXml::minSdkVersion(
            VaruFixtures::readEntry(apk, QStringLiteral("AndroidManifest.xml")), &found));
        QCOMPARE(found, level);
        QVERIFY(!VaruBinaryXml::minSdkVersion(QByteArray("not a manifest"), &found));
    }

    void findsKey()
    {
        // Result values are compared as ints, with 0 meaning found or written, as in the other
        // tests.
        QCOMPARE(int(VaruBinaryXml::findKey(mManifest, QStringLiteral("UMENG_CHANNEL"))), 0);
        QCOMPARE(int(VaruBinaryXml::findKey(mManifest, QStringLiteral("NO_SUCH_KEY"))),
            int(VaruBinaryXml::Result::KeyMissing));
        // The key is found the same way in a UTF-8 pool.
        QCOMPARE(
            int(VaruBinaryXml::findKey(withUtf8Pool(mManifest), QStringLiteral("UMENG_CHANNEL"))),
            0);
    }

    // "baidu" is appended to the pool with the exact bytes of each pool kind, and the pool
    // and the file grow by the entry and its offset.
    void appendsString_data()
    {
        QTest::addColumn<bool>("utf8");
        QTest::addColumn<QByteArray>("entry");
        QTest::newRow("UTF-16") << false
                                << QByteArray::fromHex("0500620061006900640075000000"
                                                       "0000");
        QTest::newRow("UTF-8") << true << QByteArray::fromHex("0505626169647500");
    }
    void appendsString()
    {
        QFETCH(bool, utf8);
        QFETCH(QByteArray, entry);
        const QByteArray manifest = utf8 ? withUtf8Pool(mManifest) : mManifest;
        // Starting from the opposite value proves that poolStrings sets the flag rather than
        // leaving it unchanged.
        bool isUtf8 = !utf8;
        QStringList before;
        QVERIFY(VaruBinaryXml::poolStrings(manifest, &before, &isUtf8));
        QCOMPARE(isUtf8, utf8);
        QCOMPARE(VaruBinaryXml::encodeString(QStringLiteral("baidu"), utf8), entry);

        QByteArray out;
        QCOMPARE(int(VaruBinaryXml::writeChannel(
                     manifest, QStringLiteral("UMENG_CHANNEL"), QStringLiteral("baidu"), &out)),
            0);
        // The file grows by the new entry plus its 4-byte offset: 16 + 4 = 20 bytes for the UTF-16
        // row and 8 + 4 = 12 bytes for the UTF-8 row.
        QCOMPARE(out.size(), manifest.size() + entry.size() + 4);
        QCOMPARE(int(u32(out, 4)), out.size());
        // The pool starts right after the 8-byte document header in these manifests.
        const int pool = 8;
        QCOMPARE(u32(out, pool + 4), u32(manifest, pool + 4) + quint32(entry.size() + 4));
        const int poolEnd = pool + int(u32(out, pool + 4));
        // The new string is appended at the very end of the pool's string data.
        QCOMPARE(out.mid(poolEnd - entry.size(), entry.size()), entry);
        QStringList after;
        QVERIFY(VaruBinaryXml::poolStrings(out, &after));
        // The earlier strings keep their order and text, with "baidu" added only as the last
        // string.
        QCOMPARE(after, before + QStringList{QStringLiteral("baidu")});
    }

    // Texts too long for a one-byte length, or outside Latin-1, get the pool's proper encoding.
    void anyChannelText_data()
    {
        QTest::addColumn<bool>("utf8");
        QTest::addColumn<QString>("channel");
        for (bool utf8 : {false, true}) {
            const char *kind = utf8 ? "UTF-8" : "UTF-16";
            QTest::addRow("%s, 200 characters", kind) << utf8 << QString(200, QLatin1Char('c'));
            QTest::addRow("%s, 40000 characters", kind) << utf8 << QString(40000, QLatin1Char('w'));
            QTest::addRow("%s, Chinese", kind) << utf8 << QStringLiteral("渠道");
            QTest::addRow("%s, Latin-1", kind) << utf8 << QStringLiteral("café");
        }
    }
    void anyChannelText()
    {
        QFETCH(bool, utf8);
        QFETCH(QString, channel);
        const QByteArray manifest = utf8 ? withUtf8Pool(mManifest) : mManifest;
        QByteArray out;
        // 0x7FFF is the longest length this UTF-8 pool row accepts, so the 40000-character text is
        // refused there with -5. The same text is still written into a UTF-16 pool.
        if (utf8 && channel.size() > 0x7FFF) { // beyond what a UTF-8 pool can say
            QCOMPARE(int(VaruBinaryXml::writeChannel(
                         manifest, QStringLiteral("UMENG_CHANNEL"), channel, &out)),
                -5);
            return;
        }
        QCOMPARE(int(VaruBinaryXml::writeChannel(
                     manifest, QStringLiteral("UMENG_CHANNEL"), channel, &out)),
            0);
        QStringList strings;
        QVERIFY(VaruBinaryXml::poolStrings(out, &strings));
        // The written channel text is the last string in the pool.
        QCOMPARE(strings.last(), channel);
    }

    void integerChannelsLeavePoolAlone()
    {
        QByteArray out;
        QCOMPARE(int(VaruBinaryXml::writeChannel(
                     mManifest, QStringLiteral("UMENG_CHANNEL"), QStringLiteral("1001"), &out)),
            0);
        // A number changes no size, so nothing is added to the pool and only the <meta-data> value
        // is overwritten in place.
        QCOMPARE(out.size(), mManifest.size());
        QVERIFY(out != mManifest);
        QVERIFY(
            out.contains(QByteArray::fromHex("ffffffff08000010e9030000"))); // raw none, int 1001
    }

    // One field of a real manifest damaged per row, a manifest from each compiler and one with
    // its pool rebuilt in UTF-8. Each reader gives its literal answer, reading the input where
    // it lies against an unreadable page at either end. Damage to the string UMENG_CHANNEL (the
    // name of the <meta-data>) or to the <meta-data> lies past <uses-sdk>, where minSdkVersion
    // stops.
    void refusals_data()
    {
        QTest::addColumn<QByteArray>("manifest");
        QTest::addColumn<bool>("pool"); // poolStrings
        QTest::addColumn<int>("found"); // findKey
        QTest::addColumn<bool>("elements"); // forEachElement
        QTest::addColumn<bool>("minSdk"); // minSdkVersion
        QTest::addColumn<int>("written"); // writeChannel

        const QList<QPair<const char *, QByteArray>> manifests = {{"aapt", mManifest},
            {"aapt2", mAapt2Manifest}, {"UTF-8 pool", withUtf8Pool(mManifest)}};
        for (const auto &manifest : manifests) {
            const char *kind = manifest.first;
            const QByteArray &m = manifest.second;
            bool utf8 = false;
            QStringList strings;
            QVERIFY(VaruBinaryXml::poolStrings(m, &strings, &utf8));
            // Only the rebuilt manifest reports a UTF-8 pool; the aapt and aapt2 pools are UTF-16
            // here.
            QCOMPARE(utf8, qstrcmp(kind, "UTF-8 pool") == 0);
            const Layout l = layoutOf(m);
            // Makes sure layoutOf found the pool, the key's offset and the <meta-data> value,
            // since every row below patches a location it computed.
            QVERIFY(l.poolSize > 0 && l.keyOffset >= l.pool + l.poolHeader && l.metaData > 0
                && l.metaDataValue > 0);
            // The width of one length unit in the pool's encoding, in bytes.
            const int unit = utf8 ? 1 : 2;
            const int stringsEnd = l.pool + l.poolSize; // none of them has styles
            // Each helper patches one field in a fresh copy of m, so every row carries only one
            // fault.
            auto u16At = [&m](int at, quint16 value) {
                QByteArray c = m;
                setU16(c, at, value);
                return c;
            };
            auto u32At = [&m](int at, quint32 value) {
                QByteArray c = m;
                setU32(c, at, value);
                return c;
            };
            const auto row = [kind](const char *name) -> QTestData & {
                return QTest::addRow("%s, %s", kind, name);
            };

            row("intact") << m << true << 0 << true << true << 0;
            // A header size of 4 is smaller than the 8 bytes a chunk header takes.
            row("document header size below a chunk header")
                << u16At(2, 4) << false << -1 << false << false << -1;
            row("document header size past the end")
                << u16At(2, quint16(m.size() - 20)) << false << -1 << false << false << -1;
            row("pool header size too small")
                << u16At(l.pool + 2, 27) << false << -1 << false << false << -1;
            row("pool header size past the pool")
                << u16At(l.pool + 2, 0xFFFF) << false << -1 << false << false << -1;
            row("pool size below its header")
                << u32At(l.pool + 4, 27) << false << -1 << false << false << -1;
            // This size exceeds the bytes left after the pool's start by 4.
            row("pool size past the end") << u32At(l.pool + 4, quint32(m.size() - l.pool + 4))
                                          << false << -1 << false << false << -1;
            // A string count of poolSize / 4 needs poolSize bytes for the offset table alone, and
            // the header comes before the table, so the table runs past the pool.
            row("string offsets running past the pool")
                << u32At(l.pool + 8, quint32(l.poolSize / 4)) << false << -1 << false << false
                << -1;
            row("strings start inside the string offsets")
                << u32At(l.pool + 20, quint32(l.stringsStart - 4)) << false << -1 << false << false
                << -1;
            row("strings start past the pool") << u32At(l.pool + 20, quint32(l.poolSize + 4))
                                               << false << -1 << false << false << -1;
            row("styles start before the strings")
                << u32At(l.pool + 24, quint32(l.stringsStart - 4)) << false << -1 << false << false
                << -1;
            row("styles start past the pool") << u32At(l.pool + 24, quint32(l.poolSize + 4))
                                              << false << -1 << false << false << -1;
            // The offset is counted from the strings start, so an offset of poolSize puts the
            // string well past the pool's end.
            row("string offset outside the pool")
                << u32At(l.keyOffset, quint32(l.poolSize)) << false << -1 << false << true << -1;
            // Here the string begins exactly at the pool's end, with no room left even for its
            // length.
            row("string offset at the end of the strings")
                << u32At(l.keyOffset, quint32(l.poolSize - l.stringsStart)) << false << -1 << false
                << true << -1;
            // The last unit of the pool says a second unit follows: it would lie past the pool.
            QByteArray split = u32At(l.keyOffset, quint32(l.poolSize - l.stringsStart - unit));
            if (utf8)
                split[stringsEnd - 1] = char(0x80);
            else
                setU16(split, stringsEnd - 2, 0x8000);
            row("length's second unit past the pool")
                << split << false << -1 << false << true << -1;
            // The key's length (its byte length in a UTF-8 pool) as 0x7FFF, in two units.
            QByteArray longText = m;
            if (utf8)
                setU16(longText, l.keyString + 1, 0xFFFF);
            else
                setU16(longText, l.keyString, 0x7FFF);
            row("text length running past the pool")
                << longText << false << -1 << false << true << -1;

            // The pool is intact, so poolStrings and findKey still succeed. Only the readers that
            // walk nodes refuse.
            row("node size below a chunk header")
                << u32At(l.firstNode + 4, 4) << true << 0 << false << false << -1;
            // One byte more than what remains of the document.
            row("node size past the end")
                << u32At(l.firstNode + 4, quint32(m.size() - l.firstNode + 1)) << true << 0 << false
                << false << -1;
            row("element size past the end")
                << u32At(l.metaData + 4, quint32(m.size() - l.metaData + 1)) << true << 0 << false
                << true << -1;
            // One more attribute than the element's size leaves room for, at 20 bytes after its
            // 36-byte start.
            row("attribute count running past the element")
                << u16At(l.metaData + 28, quint16((l.metaDataSize - 36) / 20 + 1)) << true << 0
                << false << true << -1;
            // The value is rewritten whatever it held; only the reader needs it.
            row("string value outside the pool")
                << u32At(l.metaDataValue + 16, quint32(l.stringCount)) << true << 0 << false << true
                << 0;
        }
    }
    void refusals()
    {
        QFETCH(QByteArray, manifest);
        QFETCH(bool, pool);
        QFETCH(int, found);
        QFETCH(bool, elements);
        QFETCH(bool, minSdk);
        QFETCH(int, written);
        const QString key = QStringLiteral("UMENG_CHANNEL");
        // Each manifest is read twice: once touching the trailing guard page and once touching the
        // leading one.
        for (const bool againstEnd : {true, false}) {
            const GuardedBytes guarded(manifest, againstEnd);
            QVERIFY(guarded.isValid());
            const QByteArray &in = guarded.bytes();
            QStringList strings;
            QCOMPARE(VaruBinaryXml::poolStrings(in, &strings), pool);
            QCOMPARE(int(VaruBinaryXml::findKey(in, key)), found);
            QCOMPARE(
                VaruBinaryXml::forEachElement(in,
                    [](const QString &, const QList<VaruBinaryXml::Attribute> &) { return true; }),
                elements);
            int level = 0;
            QCOMPARE(VaruBinaryXml::minSdkVersion(in, &level), minSdk);
            // The intact fixture declares level 19; the rows keep that value readable whenever
            // minSdk is true.
            if (minSdk)
                QCOMPARE(level, 19);
            QByteArray out;
            QCOMPARE(int(VaruBinaryXml::writeChannel(in, key, QStringLiteral("x"), &out)), written);
            // Output is produced exactly when the write succeeds.
            QCOMPARE(out.isEmpty(), written != 0);
        }
    }

    // Hand-made damage: every case ends in a result code, never outside the buffer.
    void malformedManifests_data()
    {
        QTest::addColumn<QByteArray>("manifest");
        QTest::addColumn<bool>("mayPass");
        const QByteArray m = mManifest;
        // The pool's size word sits at 8 + 4, since the pool starts at 8.
        const int poolSize = int(u32(m, 12));
        for (int cut : {0, 4, 8, 12, 20, 35, 8 + poolSize - 1, 8 + poolSize, 8 + poolSize + 8,
                 m.size() / 2, m.size() - 1})
            QTest::addRow("cut at %d", cut) << m.left(cut) << (cut >= 8 + poolSize);
        for (int cut = 0; cut < m.size(); cut += 97)
            QTest::addRow("cut at byte %d", cut) << m.left(cut) << true;
        auto patched = [&](int at, quint32 value) {
            QByteArray copy = m;
            setU32(copy, at, value);
            return copy;
        };
        QTest::newRow("header size past the end") << [&] {
            QByteArray c = m;
            setU16(c, 2, 0xFFF0);
            return c;
        }() << false;
        // Offset 12 is the pool's size word. 16, 20 and 28 are its string count, style count and
        // strings-start fields, and 8 + 28 is the first string offset.
        QTest::newRow("pool size past the end") << patched(12, 0x7FFFFFF0) << false;
        QTest::newRow("pool size zero") << patched(12, 0) << false;
        QTest::newRow("huge string count") << patched(16, 0x7FFFFFFF) << false;
        QTest::newRow("strings start past the end") << patched(28, 0x7FFFFFF0) << false;
        QTest::newRow("styles present") << patched(20, 1) << false;
        QTest::newRow("string offset past the end") << patched(8 + 28, 0x7FFFFFF0) << false;
        QTest::newRow("node size past the end") << patched(8 + poolSize + 4, 0x7FFFFFF0) << false;
        QTest::newRow("node size zero") << patched(8 + poolSize + 4, 0) << true;
        QTest::newRow("node size four") << patched(8 + poolSize + 4, 4) << false;
        // Every word after the pool is overwritten in turn. Some overwrites leave the channel
        // writable, so success is allowed.
        for (int at = 8 + poolSize; at + 4 <= m.size(); at += 4)
            QTest::addRow("word %d set to all ones", at) << patched(at, 0xFFFFFFFF) << true;
    }
    void malformedManifests()
    {
        QFETCH(QByteArray, manifest);
        QFETCH(bool, mayPass);
        // A damaged manifest is refused (-1, or -7 when nothing carries a channel), and
        // refused it yields nothing; written (only where the damage spares it), the output
        // holds the channel: a new string "x" and a string value that points at it.
        QByteArray out;
        const auto result = VaruBinaryXml::writeChannel(
            manifest, QStringLiteral("UMENG_CHANNEL"), QStringLiteral("x"), &out);
        QVERIFY2(result == VaruBinaryXml::Result::Malformed
                || result == VaruBinaryXml::Result::KeyMissing
                || (mayPass && result == VaruBinaryXml::Result::Ok),
            qPrintable(QString::number(int(result))));
        if (result != VaruBinaryXml::Result::Ok) {
            QVERIFY(out.isEmpty());
        } else {
            QStringList strings;
            QVERIFY(VaruBinaryXml::poolStrings(out, &strings));
            const int index = strings.lastIndexOf(QStringLiteral("x"));
            QVERIFY(index >= 0);
            // The attribute's raw value and its typed data both hold the new string's index. The
            // size and type share the middle word.
            QByteArray value(12, '\0'); // raw index, size 8, type string, data
            setU32(value, 0, quint32(index));
            setU32(value, 4, 0x03000008);
            setU32(value, 8, quint32(index));
            QVERIFY(out.contains(value));
        }
        QByteArray number;
        // Writing the integer text "7" must give the same result as the text "x" on the same
        // input. When written, it must hold the integer value, like the 1001 row.
        const auto numberResult = VaruBinaryXml::writeChannel(
            manifest, QStringLiteral("UMENG_CHANNEL"), QStringLiteral("7"), &number);
        QCOMPARE(numberResult, result);
        if (numberResult == VaruBinaryXml::Result::Ok)
            QVERIFY(number.contains(QByteArray::fromHex("ffffffff0800001007000000")));
        else
            QVERIFY(number.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestBinaryXml)
#include "tst_binaryxml.moc"
