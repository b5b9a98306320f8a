#include "generator-window/host_request.h"

#include <gtest/gtest.h>

namespace kestrel {
namespace {

TEST(Replies, HaveTheirExactShapes) {
    EXPECT_EQ(kCancelledReply, R"({"cancelled":true})");
    EXPECT_EQ(save_reply("/home/u/My \"labels\"\\x.jsn"), R"({"data":{"path":"/home/u/My \"labels\"\\x.jsn"}})");
    EXPECT_EQ(save_reply("/a.xlsx", 0, {"Ad"}), R"({"data":{"path":"/a.xlsx"}})");
    EXPECT_EQ(save_reply("/a.xlsx", 3, {"InputBit", "Da"}),
              R"({"data":{"path":"/a.xlsx","unplaced":3,"unplacedKinds":["InputBit","Da"]}})");
    EXPECT_EQ(error_reply("Invalid Labels.jsn"), R"({"error":"Invalid Labels.jsn"})");
    EXPECT_EQ(error_reply("Permission denied (os error 13)", "/home/u/\"q\".jsn"),
              R"j({"error":"Permission denied (os error 13)","path":"/home/u/\"q\".jsn"})j");
    EXPECT_EQ(error_reply("x", "/tmp/caf\xE9.jsn"), "{\"error\":\"x\",\"path\":\"/tmp/caf\xEF\xBF\xBD.jsn\"}");
    EXPECT_EQ(open_reply(Json::array(), "/a.jsn"), R"({"data":{"rows":[],"path":"/a.jsn"}})");
    // Rows pass through untouched, members the host does not know included, in their order.
    Json rows = Json::parse(R"([{"z":1,"kind":"DVar","selected":true,"extra":{"b":2,"a":1}}])");
    EXPECT_EQ(open_reply(rows, "p"),
              R"({"data":{"rows":[{"z":1,"kind":"DVar","selected":true,"extra":{"b":2,"a":1}}],"path":"p"}})");
}

TEST(ParseHostRequest, KeepsTheWholeMessageForTheGenerator) {
    auto request = parse_host_request(R"({"op":"save","ext":"jsn","format":"64_Byte","rows":[{"kind":"BVar"}],"x":1})");
    ASSERT_TRUE(request);
    EXPECT_EQ(request->op, RequestOp::Save);
    EXPECT_EQ(request->message.dump(),
              R"({"op":"save","ext":"jsn","format":"64_Byte","rows":[{"kind":"BVar"}],"x":1})");
}

}  // namespace
}  // namespace kestrel
