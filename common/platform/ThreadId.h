#pragma once
// The calling thread's kernel id, asked of the kernel once a thread: every database request
// compares it, and each gettid() is a system call.
#include <sys/types.h>
#include <unistd.h>

inline pid_t CurrentThreadId()
{
    thread_local const pid_t id = gettid();
    return id;
}
