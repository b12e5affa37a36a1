#pragma once
// Handles that know when their object is gone. Tree nodes and server connections are freed by
// server messages and by the user while a message box, dialog or wizard runs its own event loop,
// and by the user between two events; whoever keeps one past that holds it by a CWeakRef.
#include <memory>

// Owned by an object that hands out weak references: each copy of the object is a new life.
class CLifetime
{
public:
    CLifetime() = default;
    CLifetime(const CLifetime&) {}
    CLifetime& operator=(const CLifetime&) { return *this; }
    std::weak_ptr<const void> Watch() const { return m_token; }

private:
    std::shared_ptr<const char> m_token = std::make_shared<const char>('\0');
};

// A reference that reads null once its object is gone. T declares, by argument-dependent lookup,
// `std::weak_ptr<const void> LifetimeOf(const T*)`, empty for an object that cannot be watched.
template <class T>
class CWeakRef
{
public:
    CWeakRef() = default;
    CWeakRef(T* object) : m_object(object)
    {
        if (object) m_alive = LifetimeOf(object);
    }
    T* get() const { return m_alive.expired() ? nullptr : m_object; }
    operator T*() const { return get(); }
    T* operator->() const { return get(); }

private:
    T* m_object = nullptr;
    std::weak_ptr<const void> m_alive;
};
