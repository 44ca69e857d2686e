#pragma once

#include "apk/audit/releaseaudit.h"
#include "apk/channels/channelcarrier.h"

#include <QJsonObject>
#include <QList>
#include <QString>

// The outputs of one signing or packing run held to the release rules against the
// previous release, as varu audit holds a release, and each to what signing or packing may
// change against the APK it was made from (VaruChannelAudit). Plain values: it may run on
// any thread.
class VaruReleaseCheck
{
public:
    enum class Result { Ok, PreviousUnreadable, InputUnreadable };

    struct Output {
        QString file;
        VaruChannelValues values; // no channel for a signed copy
    };
    struct Report {
        QString file;
        QString channel;
        QList<VaruReleaseAudit::Finding> findings; // every rule, release rules first
        QString unreadable; // why the output could not be read; no findings then

        bool broken() const;
        QList<VaruReleaseAudit::Finding> brokenFindings() const;
        // "previous", "findings" (the broken ones) and "rules" (all), as varu audit gives them.
        QJsonObject json(const QString &previous) const;
    };

    VaruReleaseCheck(const QString &previous, const QString &input)
        : mPrevious(previous), mInput(input)
    { }
    // The <meta-data> the channel goes into and where the channel was written.
    void setChannelShape(const QString &metaDataName, const QList<VaruChannelCarrier> &carriers)
    {
        mMetaDataName = metaDataName;
        mCarriers = carriers;
    }

    // One report per output, in order; why says what could not be read otherwise.
    Result run(const QList<Output> &outputs, QList<Report> *reports, QString *why) const;

private:
    QString mPrevious;
    QString mInput;
    QString mMetaDataName;
    QList<VaruChannelCarrier> mCarriers;
};
