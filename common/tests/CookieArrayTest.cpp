/*
 * Exercises a thread-shared list of 32-bit cookies that doubles as a positional array. Add
 * searches before appending and returns the entry's index either way, while the positional calls
 * (InsertAt, Append, SetAtGrow) may store duplicates. Positions outside the list throw, but
 * removing an unknown cookie does nothing.
 */
#include "CookieArray.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>
#include <vector>

namespace {

TEST(CookieArray, AddKeepsOneEntryPerCookie)
{
    CCookieArray cookies;
    EXPECT_EQ(cookies.Add(10), 0);
    EXPECT_EQ(cookies.Add(20), 1);
    EXPECT_EQ(cookies.Add(10), 0);
    EXPECT_EQ(cookies.GetCount(), 2);
    EXPECT_EQ(cookies.Find(20), 1);
    EXPECT_EQ(cookies.Find(30), -1);
    cookies.Remove(30);
    cookies.Remove(10);
    EXPECT_EQ(cookies.GetCount(), 1);
    EXPECT_EQ(cookies.GetAt(0), 20u);
    EXPECT_THROW(cookies.GetAt(1), std::invalid_argument);
    EXPECT_THROW(cookies.GetAt(-1), std::invalid_argument);
    // The value 0xFFFFFFFF is an ordinary entry; the -1 that Find returns is an index, so the two
    // don't clash.
    EXPECT_EQ(cookies.Add(0xFFFFFFFFu), 1) << "the load balancer's cookie -1";
}

TEST(CookieArray, ArrayOperationsKeepTheirMeaning)
{
    CCookieArray cookies, other;
    other.Add(7);
    other.Add(8);
    cookies.SetAtGrow(2, 5);
    EXPECT_EQ(cookies.GetSize(), 3);
    EXPECT_EQ(cookies.GetAt(0), 0u);
    EXPECT_EQ(cookies.Append(other), 3);
    // From 0,0,5,7,8 this gives 0,9,9,0,5,7,8; dropping the first and overwriting the next leaves
    // 4,9,0,5,7,8.
    cookies.InsertAt(1, 9, 2);
    cookies.RemoveAt(0);
    cookies.SetAt(0, 4);
    cookies.InsertAt(0, other);
    const std::vector<uint32_t> expected = {7, 8, 4, 9, 0, 5, 7, 8};
    ASSERT_EQ(cookies.GetUpperBound(), static_cast<int>(expected.size()) - 1);
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(cookies.GetAt(static_cast<int>(i)), expected[i]) << i;
    EXPECT_THROW(cookies.RemoveAt(7, 2), std::invalid_argument);
    EXPECT_THROW(cookies.SetAt(8, 1), std::invalid_argument);
    cookies.Copy(other);
    EXPECT_EQ(cookies.GetCount(), 2);
    cookies.SetSize(1);
    cookies.FreeExtra();
    EXPECT_EQ(cookies.GetCount(), 1);
    cookies.RemoveAll();
    EXPECT_EQ(cookies.GetCount(), 0);
}

TEST(CookieArray, ConcurrentAddsOfTheSameCookiesStayUnique)
{
    CCookieArray cookies;
    std::vector<std::thread> threads;
    // 800 calls must leave 200 entries, which needs the search and the append to happen under one
    // lock.
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (uint32_t c = 0; c < 200; ++c) cookies.Add(c);
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(cookies.GetCount(), 200);
}

}  // namespace
