#include "platform/os/StopWatch.h"

void TStopWatch::Start() {
    timer_.start();
    elapsedNs_ = 0;
    running_ = true;
}

void TStopWatch::Stop() {
    if (!running_)
        return;
    elapsedNs_ = timer_.nsecsElapsed();
    running_ = false;
}

void TStopWatch::Reset() {
    elapsedNs_ = 0;
    running_ = false;
}

qint64 TStopWatch::ElapsedMilliseconds() const {
    return (running_ ? timer_.nsecsElapsed() : elapsedNs_) / 1000000;
}

double TStopWatch::ElapsedSeconds() const {
    return double(running_ ? timer_.nsecsElapsed() : elapsedNs_) / 1e9;
}
