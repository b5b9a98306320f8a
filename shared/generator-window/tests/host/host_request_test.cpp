/*
 * Fixes the exact JSON text of the replies sent to the page and the way a request is read from the
 * page's message. Replies are compared as strings, so member order, escaping and omitted members
 * all count. The reply builders share one form for the account of labels that a save or check did
 * not keep, and requests keep their full message beside the parsed operation.
 */
#include "generator-window/host_request.h"

#include <gtest/gtest.h>

namespace kestrel {
namespace {

TEST(Replies, HaveTheirExactShapes) {
    EXPECT_EQ(kCancelledReply, R"({"cancelled":true})");
    EXPECT_EQ(save_reply("/home/u/My \"labels\"\\x.jsn"), R"({"data":{"path":"/home/u/My \"labels\"\\x.jsn"}})");
    // An empty report adds no members, so the reply equals the one built without a report.
    EXPECT_EQ(save_reply("/a.xlsx", SaveReport{}), R"({"data":{"path":"/a.xlsx"}})");
    EXPECT_EQ(error_reply("Invalid Labels.jsn"), R"({"error":"Invalid Labels.jsn"})");
    EXPECT_EQ(error_reply("Permission denied (os error 13)", "/home/u/\"q\".jsn"),
              R"j({"error":"Permission denied (os error 13)","path":"/home/u/\"q\".jsn"})j");
    // The invalid byte E9 becomes U+FFFD, so a file name that is not UTF-8 still yields valid
    // JSON.
    EXPECT_EQ(error_reply("x", "/tmp/caf\xE9.jsn"), "{\"error\":\"x\",\"path\":\"/tmp/caf\xEF\xBF\xBD.jsn\"}");
    EXPECT_EQ(open_reply(Json::array(), "/a.jsn"), R"({"data":{"rows":[],"path":"/a.jsn"}})");
    // Rows pass through untouched, members the host does not know included, in their order.
    Json rows = Json::parse(R"([{"z":1,"kind":"DVar","selected":true,"extra":{"b":2,"a":1}}])");
    EXPECT_EQ(open_reply(rows, "p"),
              R"({"data":{"rows":[{"z":1,"kind":"DVar","selected":true,"extra":{"b":2,"a":1}}],"path":"p"}})");
}

// The account follows "path" (or "checked"): the count, the kinds in the account's order, then one
// object per label that has an address, with the covering word or the bit row where there is one.
TEST(Replies, CarryTheAccountOfWhatTheSaveDidNotKeep) {
    // The two IVar entries differ in having an index, which shows how a label without an address
    // is treated.
    const SaveReport report{{
        {"InputBit", 2100, NotHeldReason::NoRow, "", 0},
        {"InputByte", 2, NotHeldReason::Folded, "InputBit", 16},
        {"InputWord", 2, NotHeldReason::Covered, "InputWord", 1},
        {"IVar", std::nullopt, NotHeldReason::UnknownKind, "", 0},
        {"IVar", 3, NotHeldReason::UnknownKind, "", 0},
        {"Caf\xE9", 1, NotHeldReason::UnknownKind, "", 0},
    }};
    // "unplaced" counts all six entries, while IVar is named once among the kinds although it
    // occurs twice. "notHeld" has five objects, because the IVar without an index has no address
    // to give. The text ends with the reply's closing braces, so each check below adds just its
    // own beginning.
    const std::string account = R"("unplaced":6,"unplacedKinds":["InputBit","InputByte","InputWord","IVar",)"
                                "\"Caf\xEF\xBF\xBD\"],"
                                R"("notHeld":[)"
                                R"({"kind":"InputBit","index":2100,"reason":"noRow"},)"
                                R"({"kind":"InputByte","index":2,"reason":"folded","byKind":"InputBit","byIndex":16},)"
                                R"({"kind":"InputWord","index":2,"reason":"covered","byKind":"InputWord","byIndex":1},)"
                                R"({"kind":"IVar","index":3,"reason":"unknownKind"},)"
                                "{\"kind\":\"Caf\xEF\xBF\xBD\","
                                R"("index":1,"reason":"unknownKind"}]}})";
    EXPECT_EQ(save_reply("/a.xlsx", report), R"({"data":{"path":"/a.xlsx",)" + account);
    EXPECT_EQ(check_reply(report), R"({"data":{"checked":true,)" + account);
    EXPECT_EQ(check_reply(SaveReport{}), R"({"data":{"checked":true}})");
}

TEST(ParseHostRequest, KeepsTheWholeMessageForTheGenerator) {
    // "x" means nothing to the parser; it has to survive in the message, in its place, because the
    // generator receives the message whole.
    auto request = parse_host_request(R"({"op":"save","ext":"jsn","format":"64_Byte","rows":[{"kind":"BVar"}],"x":1})");
    ASSERT_TRUE(request);
    EXPECT_EQ(request->op, RequestOp::Save);
    EXPECT_EQ(request->message.dump(),
              R"({"op":"save","ext":"jsn","format":"64_Byte","rows":[{"kind":"BVar"}],"x":1})");
    auto check = parse_host_request(R"({"op":"check","ext":"xlsx","format":"20_Byte","rows":[]})");
    ASSERT_TRUE(check);
    EXPECT_EQ(check->op, RequestOp::Check);
    EXPECT_EQ(check->message.dump(), R"({"op":"check","ext":"xlsx","format":"20_Byte","rows":[]})");
    // The operation is compared with case: "Check" is refused although "check" is accepted above.
    EXPECT_FALSE(parse_host_request(R"({"op":"Check","rows":[]})"));
}

}  // namespace
}  // namespace kestrel
