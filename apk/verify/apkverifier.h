#pragma once

#include "apkproblem.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

class VaruKnownPrefix;
class VaruVerifiedSigners;
class VaruZipReader;

// Checks an APK's signatures as Android decides on each API level of a range (by default
// from the APK's minSdkVersion to the newest): v1 where no newer scheme is read (below 24
// whenever v2 is there), v2 from 24, v3 from 28, v3.1 from its rotation level; each with the
// algorithms the level knows; then the install policies (targetSdkVersion 30 and newer and
// targetSandboxVersion 2 need v2 or newer, at most 10 signers, one signer across the
// schemes unless a v3 lineage proves the rotation). Every failure is a named problem with
// the levels it holds for. A certificate's trust is not judged: an APK signs itself.
class VaruApkVerifier
{
public:
    enum class Result { Verified = 0, CannotRead = 1, NotAnApk = 2, Unsigned = 3, Broken = 4 };

    struct Options {
        int minSdk = 0; // 0: the APK's minSdkVersion
        int maxSdk = VaruSdk::kNewest;
        // The APK's first bytes, when the caller has compared them with bytes whose
        // digests it holds: those digests are used instead of taking them again.
        const VaruKnownPrefix *known = nullptr;
        // Where a verification that finds nothing wrong leaves what copies of the APK with
        // the same entries may take over: v1's verdict (may be the known prefix itself).
        VaruKnownPrefix *learn = nullptr;
        // Signer records found good before, in bytes the caller has compared with these:
        // only their content digests are compared again. Those found good go to
        // learnSigners.
        const VaruVerifiedSigners *signers = nullptr;
        VaruVerifiedSigners *learnSigners = nullptr;
    };

    // What was found: the levels checked, the schemes present and verified, each scheme's
    // signers' certificate SHA-256 digests (lower-case hex), the lineage's, the signer each
    // range of levels sees, and the problems.
    struct Report {
        VaruSdk::Range levels;
        bool v1 = false;
        bool v2 = false;
        bool v3 = false;
        bool v31 = false;
        QStringList v1Signers;
        QStringList v2Signers;
        QStringList v3Signers;
        QStringList v31Signers;
        QStringList lineage; // oldest first
        QList<QPair<VaruSdk::Range, QString>> signerByLevels;
        VaruApkProblems problems;
        // The schemes the APK carries a signature of, whether or not the levels read them.
        QStringList carried;

        // The schemes present and verified on some level of the range.
        QStringList schemes() const;
        QStringList problemTexts() const;
    };

    // Result::Verified when a scheme is present and no problem holds on a level of the range.
    static Result verify(const QString &path, Report *report, const Options &options);
    static Result verify(const VaruZipReader &zip, Report *report, const Options &options);
    static Result verify(const QString &path, Report *report);
    static Result verify(const VaruZipReader &zip, Report *report);
    // A written output's bytes, opened and verified over their whole range; false with the
    // problems (or why the bytes are no ZIP) in *why.
    static bool verifyWritten(const uchar *bytes, qint64 size, const VaruKnownPrefix *known,
        Report *report, QString *why, const VaruVerifiedSigners *signers = nullptr);
    static QString resultText(Result result);
    // The levels on which verify() with options checks the APK's v1 signature: those of its
    // range below the first level that reads a newer scheme it carries.
    static VaruSdk::Range v1Levels(const VaruZipReader &zip, const Options &options);
};
