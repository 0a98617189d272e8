// A stop watch for timing connection attempts and imports.
#pragma once

#include <QElapsedTimer>

/// Start begins a timing (from zero), Stop ends it; the elapsed time is the running timing's
/// so far, or the last finished timing's once stopped. Zero before the first Start.
class TStopWatch {
public:
    /// Starts a new timing from zero.
    void Start();
    /// Ends the current timing, keeping its elapsed time; nothing when not running.
    void Stop();
    /// Clears the elapsed time and stops.
    void Reset();
    /// True while a timing runs.
    bool Running() const { return running_; }
    /// Elapsed time in milliseconds (whole).
    qint64 ElapsedMilliseconds() const;
    /// Elapsed time in seconds, with fractions.
    double ElapsedSeconds() const;

private:
    QElapsedTimer timer_;
    qint64 elapsedNs_ = 0;
    bool running_ = false;
};
