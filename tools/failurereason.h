#pragma once

#include "apk/keystore/signingkeys.h"
#include "apk/sign/apkerror.h"
#include "failurekind.h"

#include <QString>

// Why a run failed: its kind, the subject it names (a file, an alias) and the detail, in
// the window's words (after the status it explains) and in the command line's and the log's
// (English, with the file names and details).
class VaruFailureReason
{
public:
    VaruFailureReason() = default;
    // The kind's own words with the subject; detail is the English sentence that says more.
    explicit VaruFailureReason(
        VaruFailureKind kind, const QString &subject = QString(), const QString &detail = QString())
        : mKind(kind), mSubject(subject), mText(VaruFailureTable::text(kind, subject)),
          mEnglish(detail.isEmpty() ? VaruFailureTable::english(kind, subject) : detail)
    { }
    // Words of its own for the window and the English sentence, of a kind or of none.
    VaruFailureReason(
        const QString &text, const QString &english, VaruFailureKind kind = VaruFailureKind::None)
        : mKind(kind), mText(text), mEnglish(english)
    { }

    VaruFailureKind kind() const { return mKind; }
    QString subject() const { return mSubject; }
    // The kind's stable id ("WRONG_STORE_PASSWORD") and number; empty and 0 without a kind.
    QString id() const { return VaruFailureTable::id(mKind); }
    int number() const { return VaruFailureTable::number(mKind); }
    QString text() const { return mText; }
    QString english() const { return mEnglish; }
    bool isEmpty() const { return mText.isEmpty() && mEnglish.isEmpty(); }
    // The same failure, of a kind now, when it had none.
    VaruFailureReason ofKind(VaruFailureKind kind) const
    {
        VaruFailureReason reason(*this);
        if (reason.mKind == VaruFailureKind::None)
            reason.mKind = kind;
        return reason;
    }
    // "WRONG_STORE_PASSWORD: <English>": the log's words.
    QString logText() const;

    // "<status> <reason>": the reason follows the status it explains, unless the status
    // already says it.
    QString after(const QString &status, QChar separator = QLatin1Char(' ')) const;

    // The engine's failure, with its English sentence; given the APK's path, an APK that
    // cannot be read says whether it is missing, damaged or no APK at all.
    static VaruFailureReason ofApk(
        VaruApkError error, const QString &why, const QString &apkPath = QString());
    // An APK that cannot be opened or read: missing, a damaged ZIP (it begins as one), or
    // something else.
    static VaruFailureReason ofUnreadableApk(const QString &apkPath, const QString &why);
    // A keystore, key files or a token that cannot give the key, with its English sentence;
    // a keystore file that is not there is a missing file, as any other input.
    static VaruFailureReason ofKeystore(VaruSigningKeys::Result result, const QString &alias,
        const QString &why, const QString &keystorePath = QString());

private:
    VaruFailureKind mKind = VaruFailureKind::None;
    QString mSubject;
    QString mText;
    QString mEnglish;
};
