#include "platform/db/DataSetGuards.h"

#include <exception>

TDisabledControls::TDisabledControls(TDataSet& dataSet)
    : dataSet_(dataSet), uncaught_(std::uncaught_exceptions()) {
    dataSet_.DisableControls();
}

TDisabledControls::~TDisabledControls() noexcept(false) {
    if (std::uncaught_exceptions() == uncaught_) {
        dataSet_.EnableControls();
        return;
    }
    try {
        dataSet_.EnableControls();
    } catch (...) {
        // The error that ended the block is the one the caller sees.
    }
}

TBookmarkGuard::TBookmarkGuard(TDataSet& dataSet) : dataSet_(dataSet), bookmark_(dataSet.GetBookmark()) {}

TBookmarkGuard::~TBookmarkGuard() {
    try {
        Return();
    } catch (...) {
        // Only reached on a way out that skipped Return(): the error that ended the block is
        // the one the caller sees.
    }
}

void TBookmarkGuard::Return() {
    if (returned_)
        return;
    returned_ = true;
    if (!bookmark_.isEmpty())
        dataSet_.GotoBookmark(bookmark_);
    dataSet_.FreeBookmark(bookmark_);
}
