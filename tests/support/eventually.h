// Waiting assertions for GoogleTest tests that run a Qt event loop. Qt's
// QTRY_* macros report through QTest, which these binaries don't run: on a
// timeout they return from the test, which then passes. These fail it.
// Like ASSERT_*, they return from the function, so they belong in tests or
// in void helpers called under ASSERT_NO_FATAL_FAILURE.
#pragma once

#include <gtest/gtest.h>

#include "support/qtwait.h"

// Processes events until `condition` holds; fails the test when it never does.
#define PQ_ASSERT_EVENTUALLY(condition)                                                         \
    ASSERT_TRUE(::pq::test::processEventsUntil([&] { return static_cast<bool>(condition); })) \
        << "still false after waiting: " #condition

// Processes events until `actual` equals `expected`; fails the test with both
// values when it never does.
#define PQ_ASSERT_EVENTUALLY_EQ(actual, expected)                                      \
    switch (0)                                                                         \
    case 0:                                                                            \
    default:                                                                           \
        if (::pq::test::processEventsUntil([&] { return (actual) == (expected); })) { \
        } else                                                                         \
            ASSERT_EQ(actual, expected) << "still unequal after waiting"
