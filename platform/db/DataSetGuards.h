// Scope guards over a data set: its data-aware controls detached while a block runs, and its
// current record kept and gone back to when the block ends, on every way out of the block, an
// error's included, so that no error leaves a window's controls detached or its row moved.
#pragma once

#include "platform/db/DataSet.h"

/// Detaches the data set's controls (DisableControls) for the guard's life and attaches them
/// again (EnableControls) however the block ends. Guards nest as the calls do. Attaching again
/// refreshes the controls, which can fail (a lost connection): that error reaches the caller
/// when the block ended normally, and gives way to the error that ended it otherwise.
class TDisabledControls {
public:
    explicit TDisabledControls(TDataSet& dataSet);
    ~TDisabledControls() noexcept(false);
    TDisabledControls(const TDisabledControls&) = delete;
    TDisabledControls& operator=(const TDisabledControls&) = delete;

private:
    TDataSet& dataSet_;
    int uncaught_;
};

/// Keeps the data set's current record (a bookmark) for the guard's life. Return() goes back to
/// it, and an error there reaches the caller; a block that ends without Return(), as one an
/// error ends does, goes back quietly, so the caller sees the error that ended the block. A data
/// set that had no current record (closed or empty) is not moved.
class TBookmarkGuard {
public:
    explicit TBookmarkGuard(TDataSet& dataSet);
    ~TBookmarkGuard();
    TBookmarkGuard(const TBookmarkGuard&) = delete;
    TBookmarkGuard& operator=(const TBookmarkGuard&) = delete;

    /// Goes back to the kept record (at most once) and lets the bookmark go.
    void Return();

private:
    TDataSet& dataSet_;
    TBookmark bookmark_;
    bool returned_ = false;
};
