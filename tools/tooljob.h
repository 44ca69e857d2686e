#pragma once

#include "task.h"

#include <QObject>
#include <QPointer>

#include <utility>

// The life of a tool's background job, one at a time: busy from the start until the
// completion has run on the starting thread. A tool disposed of while its job runs is taken
// from its parent and deleted once the job has ended: the job still uses it.
class VaruToolJob
{
public:
    explicit VaruToolJob(QObject *tool) : mTool(tool) { }

    bool isBusy() const { return mBusy; }
    // Runs work on the calling thread, busy meanwhile; returns its result.
    template <typename Work>
    auto runHere(Work work)
    {
        mBusy = true;
        auto result = work();
        mBusy = false;
        return result;
    }

    // Runs work on a thread of its own, then done(result) on this thread.
    template <typename Work, typename Done>
    void start(Work work, Done done)
    {
        mBusy = true;
        Task::run(std::move(work))->then(mTool, [this, done](auto result) {
            mBusy = false;
            done(std::move(result));
            if (mDisposeWhenIdle)
                mTool->deleteLater();
        });
    }

    // Deletes the tool now, or, while its job runs, when the job has ended.
    void disposeWhenIdle()
    {
        if (!mBusy) {
            delete mTool;
            return;
        }
        mTool->setParent(nullptr);
        mDisposeWhenIdle = true;
    }

private:
    QObject *mTool;
    bool mBusy = false;
    bool mDisposeWhenIdle = false;
};
