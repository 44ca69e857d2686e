#pragma once

#include "apk/sign/apkerror.h"

#include <QString>

// Why a run failed, in the window's words (Chinese, after the status it explains) and in
// the command line's and the log's (English, with the file names and details).
class VaruFailureReason
{
public:
    VaruFailureReason() = default;
    VaruFailureReason(const QString &text, const QString &english) : mText(text), mEnglish(english)
    { }

    QString text() const { return mText; }
    QString english() const { return mEnglish; }
    bool isEmpty() const { return mText.isEmpty() && mEnglish.isEmpty(); }

    // "<status> <reason>": the reason follows the status it explains, unless the status
    // already says it.
    QString after(const QString &status, QChar separator = QLatin1Char(' ')) const;

    // The engine's failure, with its English sentence.
    static VaruFailureReason ofApk(VaruApkError error, const QString &why);
    // A keystore that cannot give the key (VaruKeystore's result), with its English sentence.
    static VaruFailureReason ofKeystore(int result, const QString &alias, const QString &why);

private:
    QString mText;
    QString mEnglish;
};
