// Ending a GUI program from outside the way a user would: on SIGTERM (or SIGHUP, which the end
// of a session sends) the program's modal windows and then its main window are closed through
// their normal close paths (close query, close and destroy handlers, settings saved, a valid
// pending edit posted), so a session's logout or a test that ends the program sees it end
// cleanly, at any stage of its run. A window that refuses to close meanwhile (a pending edit
// that cannot be posted, a message box with no way out) is given to the termination fallback
// and then closed regardless, so the program always ends.
#pragma once

#include <functional>

class QWidget;

/// From now on SIGTERM and SIGHUP close `window` (its close() on the GUI thread, as the
/// title-bar button does) after every modal window; with no window, or once it is gone, they
/// end the modal windows and tell the application to terminate (ApplicationTerminated()). A
/// later call replaces the window; the signal handling stays installed until the application
/// goes. Needs a running QCoreApplication.
void CloseWindowOnTermination(QWidget* window);

/// True once SIGTERM or SIGHUP came (windows shown from then on are closed at once).
bool TerminationRequested();

/// What to do when a window refuses to close during termination: called once per refusal,
/// before the window is closed again and, if it still refuses, closed regardless. Programs drop
/// (and log) the pending edits that could not be posted here. Empty: nothing.
void SetTerminationFallback(std::function<void()> fallback);
