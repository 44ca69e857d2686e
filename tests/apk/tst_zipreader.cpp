// The ZIP reader on a small archive the zip tool makes, and on copies with one field of one
// record damaged: each refusal named, nothing read out of bounds.
#include "apk/zip/zipreader.h"
#include "tests/fixtures/testdir.h"

#include <QProcess>
#include <QtEndian>
#include <QtTest>

using Failure = VaruZipReader::Failure;
// Lets the Failure enum travel through QVariant, which QTest::addColumn and QFETCH need for the
// "failure" column.
Q_DECLARE_METATYPE(Failure)

namespace {

// Offsets in the archive below, as zipinfo -v tells them: two entries, "a.txt" stored (its
// local header at 0) and "b.txt" deflated.
constexpr int kLocalA = 0;
// Both entry names, "a.txt" and "b.txt", are five bytes long; the "no name" damage and the data
// offset in entryData depend on this.
constexpr int kNameLength = 5;

// Writes value little-endian at byte offset at; the caller keeps at + 2 within bytes.
void put16(QByteArray &bytes, int at, quint16 value)
{
    // The non-const data() detaches an implicitly shared array, so only the row's copy changes and
    // mArchive stays whole for the next row.
    qToLittleEndian<quint16>(value, bytes.data() + at);
}

// The same for a four-byte field; at + 4 must stay within bytes.
void put32(QByteArray &bytes, int at, quint32 value)
{
    qToLittleEndian<quint32>(value, bytes.data() + at);
}

// Reads the four-byte little-endian field at offset at, the form ZIP stores its numbers in.
quint32 get32(const QByteArray &bytes, int at)
{
    return qFromLittleEndian<quint32>(bytes.constData() + at);
}

} // namespace

// Builds one real archive once, then each data row copies it, damages one field found through the
// offsets saved here, and checks the result, Failure and text the reader reports.
class TestZipReader : public QObject
{
    Q_OBJECT

    VaruFixtures::TestDir mDir;
    // The archive exactly as the zip tool wrote it; rows only ever damage copies.
    QByteArray mArchive;
    // Offset of the end record's signature; its fields are addressed from here: disk number at 4,
    // entry counts at 8 and 10, directory offset at 16, comment length at 20.
    int mEnd = 0; // the end record
    // Taken from the end record's directory offset; a.txt's record comes first because a.txt was
    // added first.
    int mCentralA = 0; // a.txt's central record
    // b.txt's central record: flags at +8, method at +10, compressed size at +20, uncompressed
    // size at +24, name at +46.
    int mCentralB = 0;
    // b.txt's local header, read from offset 42 of its central record; its name starts at +30.
    int mLocalB = 0;

private slots:
    // Writes the two files, makes the archive in two zip runs and finds the records by signature;
    // without the zip tool this fails and no later case has an archive.
    void initTestCase()
    {
        QVERIFY(VaruFixtures::writeFile(mDir.filePath("a.txt"), "stored text"));
        QVERIFY(VaruFixtures::writeFile(
            mDir.filePath("b.txt"), QByteArray("deflated text, deflated text. ").repeated(20)));
        QProcess zip;
        zip.setWorkingDirectory(mDir.path());
        // -0 stores a.txt uncompressed; this first run creates archive.zip, so a.txt's local
        // header lands at offset 0.
        zip.start("zip", {"-q", "-X", "archive.zip", "-0", "a.txt"});
        QVERIFY(zip.waitForFinished() && zip.exitCode() == 0);
        // The second run appends b.txt, deflated at level 9; -X leaves out extra file attributes
        // in both runs.
        zip.start("zip", {"-q", "-X", "-9", "archive.zip", "b.txt"});
        QVERIFY(zip.waitForFinished() && zip.exitCode() == 0);
        QFile file(mDir.filePath("archive.zip"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        mArchive = file.readAll();
        // The archive has no comment, so the last end signature is the record itself.
        mEnd = mArchive.lastIndexOf(QByteArray("PK\x05\x06", 4));
        mCentralA = int(get32(mArchive, mEnd + 16));
        // Starting four bytes past a.txt's record skips its own signature.
        mCentralB = mArchive.indexOf(QByteArray("PK\x01\x02", 4), mCentralA + 4);
        mLocalB = int(get32(mArchive, mCentralB + 42));
        // Confirms the two-entry layout before any row relies on these offsets.
        QVERIFY(mEnd > 0 && mCentralB > mCentralA && mLocalB > kLocalA);
    }

    // One damage per row: which record, which field, and the failure that names it.
    void refusals_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::addColumn<int>("result");
        QTest::addColumn<Failure>("failure");
        QTest::addColumn<QString>("text");
        // The undamaged archive: Ok, Failure::None and an empty text; the body then reads both
        // entries back.
        QTest::newRow("whole") << "" << int(VaruZipReader::Result::Ok) << Failure::None << "";
        QTest::newRow("empty") << "empty" << int(VaruZipReader::Result::NotAZip)
                               << Failure::NoEndRecord
                               << "no end of central directory record: not a ZIP archive";
        // A comment length of 7 with no comment bytes after the record makes its comment run past
        // the file, so the record is not accepted.
        QTest::newRow("comment longer than the file")
            << "comment" << int(VaruZipReader::Result::NotAZip) << Failure::NoEndRecord
            << "no end of central directory record: not a ZIP archive";
        // Sets the end record's disk number to 1.
        QTest::newRow("on disk 1")
            << "disk" << int(VaruZipReader::Result::Unsupported) << Failure::SeveralDisks
            << "an archive split over several disks";
        // Both entry counts become 0xFFFF, the value that marks a zip64 archive.
        QTest::newRow("zip64 entry count")
            << "zip64" << int(VaruZipReader::Result::Unsupported) << Failure::Zip64
            << "a zip64 archive, which Android does not read";
        // The directory's start is moved onto the end record; its two records take at least 2 × 46
        // bytes, more than the 22 left, so it would run past the file.
        QTest::newRow("central directory past the end")
            << "central offset" << int(VaruZipReader::Result::Malformed)
            << Failure::CentralOutsideFile << "the central directory lies outside the file";
        // Breaks the first byte of b.txt's central signature; a.txt's record before it still
        // parses.
        QTest::newRow("central record signature")
            << "central signature" << int(VaruZipReader::Result::Malformed)
            << Failure::CentralRecordMalformed << "a central directory record is damaged";
        // Counts of 1 stop the reader after a.txt's record, leaving b.txt's bytes of the directory
        // size unaccounted for.
        QTest::newRow("one record fewer than the directory holds")
            << "count" << int(VaruZipReader::Result::Malformed) << Failure::CentralSizeMismatch
            << "the central directory's records do not fill its size";
        // Sets bit 0 of b.txt's general purpose flags, the encryption bit.
        QTest::newRow("encrypted") << "encrypted" << int(VaruZipReader::Result::Unsupported)
                                   << Failure::EncryptedEntry << "encrypted entry b.txt";
        // Raises a.txt's uncompressed size by one; a stored entry's two sizes must match.
        QTest::newRow("stored sizes differ")
            << "stored size" << int(VaruZipReader::Result::Malformed) << Failure::StoredSizesDiffer
            << "stored entry a.txt has two different sizes";
        // Name length 0 with extra length 5 turns the five name bytes into an extra field, so the
        // record keeps its length and only the name is missing.
        QTest::newRow("no name") << "no name" << int(VaruZipReader::Result::Malformed)
                                 << Failure::EmptyName << "an entry without a name";
        // Breaks the first byte of b.txt's local header signature.
        QTest::newRow("local header signature")
            << "local signature" << int(VaruZipReader::Result::Malformed)
            << Failure::LocalHeaderMalformed << "the local header of b.txt is damaged";
        // Turns b.txt's local name into "c.txt" while its central record still says b.txt.
        QTest::newRow("local header names another entry")
            << "local name" << int(VaruZipReader::Result::Malformed) << Failure::LocalNameDiffers
            << "the local header of b.txt names another entry";
        // b.txt's compressed size becomes the directory's offset; its data starts past offset 0,
        // so it must end beyond the directory's start.
        QTest::newRow("data past the entries")
            << "compressed size" << int(VaruZipReader::Result::Malformed)
            << Failure::DataOutsideEntries << "the data of b.txt runs past the entries";
        // b.txt becomes "a.txt" in both its central record and local header, so the local name
        // check passes and only the duplicate remains.
        QTest::newRow("a name twice") << "duplicate" << int(VaruZipReader::Result::Malformed)
                                      << Failure::DuplicateName << "duplicate entry name a.txt";
        // Raising both of a.txt's sizes by four keeps them equal, so the stored-size check passes
        // and only the overlap is reported.
        QTest::newRow("data running into the next local header")
            << "overlap" << int(VaruZipReader::Result::Malformed) << Failure::OverlappingEntries
            << "the entries a.txt and b.txt overlap";
    }
    void refusals()
    {
        QFETCH(QString, damage);
        QFETCH(int, result);
        QFETCH(Failure, failure);
        QFETCH(QString, text);
        QByteArray bytes = mArchive;
        if (damage == "empty")
            bytes.clear();
        else if (damage == "comment")
            put16(bytes, mEnd + 20, 7);
        else if (damage == "disk")
            put16(bytes, mEnd + 4, 1);
        else if (damage == "zip64")
            put16(bytes, mEnd + 8, 0xFFFF), put16(bytes, mEnd + 10, 0xFFFF);
        else if (damage == "central offset")
            put32(bytes, mEnd + 16, quint32(mEnd));
        else if (damage == "central signature")
            bytes[mCentralB] = 'X';
        else if (damage == "count")
            put16(bytes, mEnd + 8, 1), put16(bytes, mEnd + 10, 1);
        else if (damage == "encrypted")
            put16(bytes, mCentralB + 8, 1);
        else if (damage == "stored size")
            put32(bytes, mCentralA + 24, get32(bytes, mCentralA + 24) + 1);
        else if (damage == "no name")
            put16(bytes, mCentralA + 28, 0), put16(bytes, mCentralA + 30, kNameLength);
        else if (damage == "local signature")
            bytes[mLocalB] = 'X';
        else if (damage == "local name")
            bytes[mLocalB + 30] = 'c';
        else if (damage == "compressed size")
            put32(bytes, mCentralB + 20, quint32(mCentralA));
        else if (damage == "duplicate")
            bytes[mCentralB + 46] = 'a', bytes[mLocalB + 30] = 'a';
        else if (damage == "overlap") // a.txt's stored data 4 bytes longer: b.txt's header
            put32(bytes, mCentralA + 20, get32(bytes, mCentralA + 20) + 4),
                put32(bytes, mCentralA + 24, get32(bytes, mCentralA + 24) + 4);
        VaruZipReader zip;
        // The Result column is held as int, so the returned enum is cast to compare.
        QCOMPARE(int(zip.open(VaruByteView(bytes))), result);
        QCOMPARE(zip.failure(), failure);
        QCOMPARE(zip.failureText(), text);
        // Only a whole archive is read back, with a 1 MiB limit far above b.txt's 600 bytes (30
        // characters times 20).
        if (result == int(VaruZipReader::Result::Ok)) {
            QCOMPARE(zip.entries().size(), size_t(2));
            QByteArray data;
            QVERIFY(zip.readAll(*zip.find("a.txt"), 1 << 20, &data));
            QCOMPARE(data, QByteArray("stored text"));
            QVERIFY(zip.readAll(*zip.find("b.txt"), 1 << 20, &data));
            QCOMPARE(data, QByteArray("deflated text, deflated text. ").repeated(20));
            // An archive made by the zip tool carries no APK signing block.
            QVERIFY(!zip.hasSigningBlock());
        }
    }

    // Entry data: damaged deflate streams and wrong sizes are refused; a method other than
    // stored is inflated whatever its number, as Android does.
    void entryData_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::addColumn<bool>("read");
        QTest::newRow("whole") << "" << true;
        // Sets the method in b.txt's central record to 99.
        QTest::newRow("method 99 read as deflated") << "method" << true;
        // An uncompressed size of 599, one short of the 600 bytes the stream yields.
        QTest::newRow("inflates to more than its size") << "smaller size" << false;
        // An uncompressed size of 601; the stream ends a byte early.
        QTest::newRow("inflates to less than its size") << "larger size" << false;
        // A first byte of 0xFF sets the deflate block type bits to 11, a reserved type, so
        // inflating fails at once.
        QTest::newRow("a damaged deflate stream") << "stream" << false;
        // A limit of 100 bytes against b.txt's 600 refuses the read.
        QTest::newRow("a limit below its size") << "limit" << false;
    }
    void entryData()
    {
        QFETCH(QString, damage);
        QFETCH(bool, read);
        QByteArray bytes = mArchive;
        // b.txt's data follows the 30-byte fixed local header, its 5-byte name and the extra field
        // whose length that header holds at offset 28, which may differ from the central record's.
        const int dataB = mLocalB + 30 + kNameLength
            + qFromLittleEndian<quint16>(bytes.constData() + mLocalB + 28);
        if (damage == "method")
            put16(bytes, mCentralB + 10, 99);
        else if (damage == "smaller size")
            put32(bytes, mCentralB + 24, get32(bytes, mCentralB + 24) - 1);
        else if (damage == "larger size")
            put32(bytes, mCentralB + 24, get32(bytes, mCentralB + 24) + 1);
        else if (damage == "stream")
            bytes[dataB] = char(0xFF);
        VaruZipReader zip;
        // Every damage here leaves the directory valid, so open succeeds and only readAll can
        // refuse.
        QCOMPARE(zip.open(VaruByteView(bytes)), VaruZipReader::Result::Ok);
        QByteArray data;
        QCOMPARE(zip.readAll(*zip.find("b.txt"), damage == "limit" ? 100 : 1 << 20, &data), read);
        if (read)
            QCOMPARE(data, QByteArray("deflated text, deflated text. ").repeated(20));
    }
};

QTEST_GUILESS_MAIN(TestZipReader)
#include "tst_zipreader.moc"
