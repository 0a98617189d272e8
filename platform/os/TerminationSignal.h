// Ending a GUI program from outside the way a user would: on SIGTERM the program's main window
// is closed through its normal close path (close query, close and destroy handlers, settings
// saved), so a session's logout or a test that ends the program sees it end cleanly.
#pragma once

class QWidget;

/// From now on SIGTERM closes `window` (its close() on the GUI thread, as the title-bar button
/// does); with no window, or once it is gone, SIGTERM quits the event loop. A later call
/// replaces the window; the signal handling stays installed until the application goes.
/// Needs a running QCoreApplication.
void CloseWindowOnTermination(QWidget* window);
