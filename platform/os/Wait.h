// Waiting on the GUI thread without freezing it: the wait keeps handling events and ends
// early when the application is told to terminate.
#pragma once

/// Waits `milliseconds` while handling events; returns early once the application terminates
/// (TcvApplication::Terminated(), or Qt closing down). Returns false when it ended early.
bool WaitHandlingEvents(int milliseconds);
