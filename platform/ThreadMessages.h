#pragma once

// Thread message queues in the manner of the desktop's thread messages: a
// thread gets a queue when it asks for one (EnsureMessageQueue, or its first
// Peek/Get), other threads post to it by thread id, and the queue goes away
// when the thread ends.

#include <cstdint>

#include "platform/Messages.h"

namespace velmar {

// Small process-wide numbers, never 0, never reused while the process runs.
ThreadId GetCurrentThreadId();

// Creates the calling thread's queue if it has none.
void EnsureMessageQueue();
// Drops the calling thread's queue (also done when the thread ends).
void ReleaseMessageQueue();

// False when the thread has no queue (it has not asked for one, or has ended).
bool PostThreadMessage(ThreadId thread, std::uint32_t message, WPARAM wParam, LPARAM lParam);
// The calling thread's quit request: WM_QUIT with the code, after the posted messages.
void PostQuitMessage(int exitCode);

// First message of the calling thread in [min, max] (0, 0: any); false when none.
bool PeekMessage(Msg& msg, std::uint32_t min, std::uint32_t max, bool remove);
// Waits for the next message; false when it is WM_QUIT.
bool GetMessage(Msg& msg);
// Waits up to timeoutMs until the calling thread has a message (or a quit
// request) waiting, without taking it; true when it has.
bool WaitForPostedMessage(std::uint32_t timeoutMs);

}  // namespace velmar
