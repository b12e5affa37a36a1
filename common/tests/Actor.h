/*
 * Runs queued closures one after another on a single owned thread. Async hands back a future, and
 * Do blocks on it, so a task's exception reaches the caller; calling Do from inside a task would
 * deadlock.
 */
#pragma once
// A test thread that runs the tasks given to it, in order, so that one thread can hold a lock
// across several steps of a test.
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>

class Actor
{
public:
    Actor() : m_thread([this] { Run(); }) {}
    ~Actor()
    {
        {
            std::lock_guard lock(m_mutex);
            m_done = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }

    template <typename F> auto Async(F f) -> std::future<decltype(f())>
    {
        // std::function needs a copyable target and packaged_task only moves, hence the shared
        // pointer.
        auto task = std::make_shared<std::packaged_task<decltype(f())()>>(std::move(f));
        auto result = task->get_future();
        {
            std::lock_guard lock(m_mutex);
            m_tasks.push_back([task] { (*task)(); });
        }
        m_wake.notify_all();
        return result;
    }
    template <typename F> auto Do(F f) { return Async(std::move(f)).get(); }

private:
    void Run()
    {
        for (;;)
        {
            std::function<void()> task;
            {
                std::unique_lock lock(m_mutex);
                m_wake.wait(lock, [this] { return m_done || !m_tasks.empty(); });
                // Leaves only on an empty queue, so tasks queued before destruction still run.
                if (m_tasks.empty()) return;
                task = std::move(m_tasks.front());
                m_tasks.pop_front();
            }
            // Runs unlocked, so others can queue meanwhile.
            task();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_tasks;
    bool m_done = false;
    // Declared last: Run uses the members above as soon as the thread starts.
    std::thread m_thread;
};
