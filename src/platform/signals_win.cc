// Holding back the console's stop events (Ctrl-C, Ctrl-Break, closing the
// console window, logoff, shutdown) over a section that must not be cut
// short, such as a mail post.  They stand for SIGINT, SIGBREAK, SIGHUP and
// SIGTERM in what the run reports.
#include <windows.h>

#include <atomic>
#include <csignal>
#include <cwchar>

#include "platform/signals.h"
#include "platform/win_system.h"

namespace twin {

namespace {

constexpr int kHangup = 1;  // the console went away, as SIGHUP on POSIX

// The one value the handler leaves behind: the stop that came during a hold.
std::atomic<int> noted{0};
// The named event that shows the program that started this one that the
// stops are held (open while they are).
std::atomic<HANDLE> holdMark{nullptr};
// The job this process runs in when the watcher started it, opened at the
// first hold and kept to the end: the watcher dying during the section then
// ends the job only once this process ends.
std::atomic<HANDLE> heldJob{nullptr};

// The signal number a console event stands for.
int signalOfEvent(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT: return SIGINT;
    case CTRL_BREAK_EVENT: return SIGBREAK;
    case CTRL_CLOSE_EVENT: return kHangup;
    default: return SIGTERM;
  }
}

// Notes the stop.  Windows ends the process once the handler of a close,
// logoff or shutdown returns: this one then never returns, so that the
// section and the orderly stop after it finish (the system ends the
// process after its grace time at the latest).
BOOL WINAPI noteStopEvent(DWORD event) {
  int expected = 0;
  noted.compare_exchange_strong(expected, signalOfEvent(event));
  if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT) Sleep(INFINITE);
  return TRUE;
}

// What the queue's handler leaves behind: the first stop, and an event
// that wakes a wait.
std::atomic<int> stopQueued{0};
HANDLE stopEvent = nullptr;

// Notes a stop and wakes the wait.  After a close, logoff or shutdown the
// handler does not return (Windows would end the process then): the watcher
// ends its step and stops in order, within the system's grace time.
BOOL WINAPI queueStopEvent(DWORD event) {
  int sig = event == CTRL_C_EVENT ? SIGINT : event == CTRL_BREAK_EVENT ? SIGBREAK : SIGTERM;
  int expected = 0;
  stopQueued.compare_exchange_strong(expected, sig);
  if (stopEvent) SetEvent(stopEvent);
  if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT) Sleep(INFINITE);
  return TRUE;
}

}  // namespace

std::wstring stopHoldName(unsigned long processId) {
  wchar_t name[64];
  swprintf(name, 64, L"Local\\twinward-holds-stops-%lu", processId);
  return name;
}

std::wstring childJobName(unsigned long processId) {
  wchar_t name[64];
  swprintf(name, 64, L"Local\\twinwatch-check-job-%lu", processId);
  return name;
}

void holdStopSignals(StopSignalHold& hold) {
  noted = 0;
  hold.held = SetConsoleCtrlHandler(noteStopEvent, TRUE) != 0;
  if (!hold.held) return;
  if (!heldJob) heldJob = OpenJobObjectW(JOB_OBJECT_QUERY, FALSE, childJobName(GetCurrentProcessId()).c_str());
  holdMark = CreateEventW(nullptr, TRUE, FALSE, stopHoldName(GetCurrentProcessId()).c_str());
}

// Removes the handler and the mark; the stop that came meanwhile is the
// caller's to act on.
int releaseStopSignals(StopSignalHold& hold) {
  if (!hold.held) return 0;
  hold.held = false;
  if (HANDLE mark = holdMark.exchange(nullptr)) CloseHandle(mark);
  SetConsoleCtrlHandler(noteStopEvent, FALSE);
  return noted.exchange(0);
}

// The names of the stops a Windows console sends.
std::string signalText(int sig) {
  switch (sig) {
    case SIGINT: return "Interrupt";
    case SIGBREAK: return "Break";
    case kHangup: return "Hangup";
    case SIGTERM: return "Terminated";
    default: return "Signal " + std::to_string(sig);
  }
}

StopSignalHold::~StopSignalHold() { releaseStopSignals(*this); }

// Installs the queue's handler; its event wakes the watcher's waits.
StopSignalQueue queueStopSignals() {
  StopSignalQueue s;
  if (!stopEvent) stopEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  SetConsoleCtrlHandler(queueStopEvent, TRUE);
  s.wakeEvent = stopEvent;
  return s;
}

bool stopRequested(StopSignalQueue& s) {
  if (s.received == 0) s.received = stopQueued.load();
  return s.received != 0;
}

}  // namespace twin
