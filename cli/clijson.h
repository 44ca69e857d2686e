#pragma once

#include "apk/channels/channelcarrier.h"
#include "apk/crypto/sdklevels.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QStringList>

class VaruApkProblems;

// The pieces of --json documents that several commands give.
class VaruCliJson
{
public:
    static QJsonArray list(const QStringList &list);
    // API levels as {"from": N, "to": M}, without "to" when every newer level is meant.
    static QJsonObject levels(const VaruSdk::Range &levels);
    // Each problem by its name, with the levels it holds on and its words.
    static QJsonArray problems(const VaruApkProblems &problems);
    // The verification of a written APK, as --json reports it.
    static QJsonObject verification(const QString &path);
    // object with the members of more added, more's winning.
    static QJsonObject merged(QJsonObject object, const QJsonObject &more);
    static QJsonArray carriers(const QList<VaruChannelCarrier> &carriers);
    // The signing-block channel entries of an input that outputs kept or dropped.
    static QJsonObject channelBlocks(const QStringList &formats, bool dropped);
};
