#pragma once
// The life of the process: the single-instance guard, start-up, the message loop and the
// ordered shutdown.
#include <windows.h>

constexpr wchar_t INSTANCE_MUTEX_NAME[] = L"Tamlo_SingleInstance_Mutex_v1.3";

// The whole program; returns the exit code.
int runTamlo(HINSTANCE instance, int showCommand);

// Takes the instance mutex. False when another instance runs: its window, if any, has
// been restored and brought to the front, and this process should exit with 0.
bool claimSingleInstance();
// Locks, events, the search worker, the window class and the shown main window. When any
// of them cannot be made, what was made is released again and the result is false.
bool startShell(HINSTANCE instance, int showCommand);
// Runs until WM_QUIT; returns its exit code.
int runMessageLoop();
// Stops the workers in order with bounded waits, drains the queue and, when every wait
// ended in time, releases all shared memory. Returns whether it released.
bool shutdownShell();

// Exit code of a process whose shell could not start.
constexpr int START_FAILED_EXIT_CODE = 1;

// The steps of start-up whose failure ends the start (a test fails one through
// app/test_hooks.h; the search worker's thread through its kind, app/threads.h).
enum class StartStep { None, SearchEvent, QuitEvent, WindowClass, Window };
