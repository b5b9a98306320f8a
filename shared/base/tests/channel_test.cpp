/*
 * Tests a bounded channel between two threads: order of delivery, and what closing does to waiting
 * and queued values.
 */
#include "base/channel.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace kestrel {
namespace {

TEST(Channel, BoundedReadAheadDeliversEverythingInOrder) {
    Channel<int> channel(2);
    std::jthread producer([&] {
        for (int i = 0; i < 1000; ++i) ASSERT_TRUE(channel.send(i));
        // The close ends the receive loop below; without it the test would hang.
        channel.close();
    });
    std::vector<int> got;
    while (auto value = channel.receive()) got.push_back(*value);
    ASSERT_EQ(got.size(), 1000u);
    for (int i = 0; i < 1000; ++i) EXPECT_EQ(got[static_cast<std::size_t>(i)], i);
}

TEST(Channel, CloseReleasesASenderWaitingOnAFullChannel) {
    Channel<int> channel(1);
    ASSERT_TRUE(channel.send(1));
    // Starts as true, so a false must come from send.
    bool sent = true;
    std::jthread producer([&] { sent = channel.send(2); });
    channel.close();
    // Joined before sent is read. Nothing was received until here, so the second value had no
    // room, whichever of send and close came first.
    producer.join();
    EXPECT_FALSE(sent);
    EXPECT_EQ(channel.receive(), 1);  // what was queued before the close still arrives
    EXPECT_EQ(channel.receive(), std::nullopt);
}

}  // namespace
}  // namespace kestrel
